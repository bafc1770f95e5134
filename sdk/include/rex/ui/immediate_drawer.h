#pragma once
// 2D drawing for the overlays: textures and ImGui draw lists, on an SDL2
// renderer (hardware when there is one, software otherwise).
#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

struct SDL_Renderer;
struct SDL_Texture;

namespace rex::ui {

class Presenter;
class Window;

class ImmediateTexture {
 public:
  ImmediateTexture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);
  ~ImmediateTexture();
  ImmediateTexture(const ImmediateTexture&) = delete;
  ImmediateTexture& operator=(const ImmediateTexture&) = delete;

  ImTextureID imgui_id() const { return const_cast<ImmediateTexture*>(this); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  // The renderer's copy, made on first use with that renderer.
  SDL_Texture* SdlTexture(SDL_Renderer* renderer);

 private:
  friend class SDLImmediateDrawer;
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgba_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

class ImmediateDrawer {
 public:
  virtual ~ImmediateDrawer() = default;
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
  Presenter* presenter() const { return presenter_; }

  // Rows of 8-bit RGBA, top to bottom.
  std::unique_ptr<ImmediateTexture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                                  const std::uint8_t* rgba);
  // Draws ImGui's lists into the current frame's target.
  virtual void RenderDrawData(const ImDrawData* data) = 0;
  // Textures the drawer made and that still exist.
  static int LiveTextureCount();
  // Their pixels' bytes, four a pixel.
  static std::uint64_t LiveTextureBytes();

 private:
  Presenter* presenter_ = nullptr;
};

// Draws into an SDL renderer that the presenter binds for each frame.
class SDLImmediateDrawer final : public ImmediateDrawer {
 public:
  void BindRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }
  SDL_Renderer* renderer() const { return renderer_; }
  void RenderDrawData(const ImDrawData* data) override;
  // Drops every texture's copy made with `renderer`; call before destroying it.
  static void ReleaseRendererTextures(SDL_Renderer* renderer);

 private:
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace rex::ui
