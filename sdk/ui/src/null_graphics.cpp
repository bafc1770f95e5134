// The "null" GPU plugin: no guest GPU emulation; its presenter clears the
// window and draws the UI drawers through an SDL2 renderer (accelerated when
// the machine has one, SDL's software renderer otherwise).
#include <SDL2/SDL.h>

#include <chrono>
#include <optional>

#include "rex/logging.h"
#include "rex/perf.h"
#include "rex/system/graphics_system.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::system {
namespace {

class SDLPresenter final : public ui::Presenter {
 public:
  ~SDLPresenter() override { DestroyRenderer(); }

  void AttachWindow(ui::Window* window) override {
    if (window_ == window) return;
    DestroyRenderer();
    window_ = window;
  }

  void DetachWindow(ui::Window* window) override {
    if (window_ != window) return;
    DestroyRenderer();
    window_ = nullptr;
  }

  void Paint(ui::Window& window) override {
    if (&window != window_ || !EnsureRenderer()) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    drawer_.BindRenderer(renderer_);
    ui::UIDrawContext context{&drawer_, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    DrawUIDrawers(context);
    SDL_RenderPresent(renderer_);
    // The frame's time is the time since the previous present; there is no guest GPU.
    const auto now = std::chrono::steady_clock::now();
    if (last_present_) {
      perf::SetCounter(perf::CounterId::kFrameTimeUs,
                       std::chrono::duration_cast<std::chrono::microseconds>(now - *last_present_).count());
    }
    last_present_ = now;
    perf::EndFrame();
    if (AnyDrawerNeedsContinuousPaint()) window.RequestPaint();
  }

  SDL_Renderer* renderer() const { return renderer_; }

 private:
  bool EnsureRenderer() {
    if (renderer_) return true;
    if (!window_ || !window_->sdl_window()) return false;
    renderer_ = SDL_CreateRenderer(window_->sdl_window(), -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_->sdl_window(), -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      if (!failure_logged_) {
        log::core()->error("Presenter: no SDL renderer for the window: {}", SDL_GetError());
        failure_logged_ = true;
      }
      return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
  }

  void DestroyRenderer() {
    drawer_.BindRenderer(nullptr);
    if (renderer_) {
      ui::SDLImmediateDrawer::ReleaseRendererTextures(renderer_);
      SDL_DestroyRenderer(renderer_);
    }
    renderer_ = nullptr;
  }

  ui::Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // Draws the frame's UI for drawers that have no immediate drawer of their own.
  ui::SDLImmediateDrawer drawer_;
  bool failure_logged_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_present_;
};

// Immediate drawers of this plugin draw into whatever renderer the presenter
// binds for the frame, so they get it from the draw context.
class NullProvider final : public GraphicsProvider {
 public:
  std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() override {
    return std::make_unique<ui::SDLImmediateDrawer>();
  }
};

class NullGraphicsSystem final : public IGraphicsSystem {
 public:
  std::uint32_t Setup(ui::WindowedAppContext&) override { return 0; }
  ui::Presenter* presenter() override { return &presenter_; }
  GraphicsProvider* provider() override { return &provider_; }
  void InitializeShaderStorage(const std::filesystem::path& cache_root, std::uint32_t title_id,
                               bool) override {
    // No guest shaders without GPU emulation; the folder is still made so the
    // storage layout is the same for every plugin.
    std::error_code ec;
    std::filesystem::create_directories(cache_root / "shaders" / "shareable", ec);
    log::core()->debug("Shader storage for title {:08X} under {}", title_id, cache_root.string());
  }

 private:
  SDLPresenter presenter_;
  NullProvider provider_;
};

}  // namespace

std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view name, std::string_view) {
  if (name == "null") return std::make_unique<NullGraphicsSystem>();
  // The launcher asks for the console GPU plugin by its usual name; this layer
  // has no guest GPU emulation, so the same presenter serves it.
  if (name == "xenos") {
    log::core()->info("GPU plugin 'xenos' runs without guest GPU emulation in this build");
    return std::make_unique<NullGraphicsSystem>();
  }
  log::core()->error("Unknown GPU plugin '{}' (this build offers: null, xenos)", name);
  return nullptr;
}

}  // namespace rex::system
