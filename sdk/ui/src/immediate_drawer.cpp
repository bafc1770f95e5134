/*
 * Keeps RGBA images in memory, makes SDL textures from them on demand and draws ImGui's draw lists
 * through SDL's geometry call. An ImmediateTexture holds its pixels for its whole life, so its SDL
 * copy can be dropped and made again for another renderer. Each one enters a shared set under one
 * mutex, which serves the totals and lets ReleaseRendererTextures find the copies made with a
 * renderer.
 */
#include "rex/ui/immediate_drawer.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <set>

namespace rex::ui {
namespace {
// Every live texture, so a renderer going away can drop the copies made with it.
std::mutex textures_mutex;
std::set<ImmediateTexture*> textures;
}  // namespace

ImmediateTexture::ImmediateTexture(std::uint32_t width, std::uint32_t height,
                                   std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
  std::lock_guard lock(textures_mutex);
  textures.insert(this);
}

ImmediateTexture::~ImmediateTexture() {
  {
    // Leaves the set before its SDL copy goes, so ReleaseRendererTextures can no longer reach this
    // object.
    std::lock_guard lock(textures_mutex);
    textures.erase(this);
  }
  if (texture_) SDL_DestroyTexture(texture_);
}

// Call this while the renderer still exists: SDL_DestroyRenderer frees its textures too, and the
// pointers kept here would then dangle.
void SDLImmediateDrawer::ReleaseRendererTextures(SDL_Renderer* renderer) {
  std::lock_guard lock(textures_mutex);
  for (ImmediateTexture* t : textures) {
    if (t->renderer_ == renderer) {
      if (t->texture_) SDL_DestroyTexture(t->texture_);
      t->texture_ = nullptr;
      t->renderer_ = nullptr;
    }
  }
}

// Caches the copy for one renderer at a time; asking with another destroys it and uploads the
// pixels again.
SDL_Texture* ImmediateTexture::SdlTexture(SDL_Renderer* renderer) {
  if (texture_ && renderer_ == renderer) return texture_;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  renderer_ = renderer;
  if (!renderer || width_ == 0 || height_ == 0) return nullptr;
  // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as R,
  // G, B, A, the order of rgba_.
  texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                               static_cast<int>(width_), static_cast<int>(height_));
  if (!texture_) return nullptr;
  SDL_UpdateTexture(texture_, nullptr, rgba_.data(), static_cast<int>(width_ * 4));
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  return texture_;
}

std::unique_ptr<ImmediateTexture> ImmediateDrawer::CreateTexture(std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 const std::uint8_t* rgba) {
  // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits. With null rgba the
  // pixels stay zero, which is fully transparent.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  if (rgba && !pixels.empty()) std::memcpy(pixels.data(), rgba, pixels.size());
  return std::make_unique<ImmediateTexture>(width, height, std::move(pixels));
}

int ImmediateDrawer::LiveTextureCount() {
  std::lock_guard lock(textures_mutex);
  return static_cast<int>(textures.size());
}

std::uint64_t ImmediateDrawer::LiveTextureBytes() {
  std::lock_guard lock(textures_mutex);
  std::uint64_t bytes = 0;
  // Counts the pixels kept in memory, whether or not an SDL copy exists: 512 x 256 adds 524288.
  for (const ImmediateTexture* t : textures) bytes += std::uint64_t{t->width()} * t->height() * 4;
  return bytes;
}

void SDLImmediateDrawer::RenderDrawData(const ImDrawData* data) {
  if (!renderer_ || !data || data->CmdListsCount == 0) return;
  const ImVec2 offset = data->DisplayPos;
  const ImVec2 scale = data->FramebufferScale;
  SDL_Rect old_clip;
  SDL_RenderGetClipRect(renderer_, &old_clip);
  const bool had_clip = SDL_RenderIsClipEnabled(renderer_);
  static_assert(sizeof(ImDrawIdx) == 2 || sizeof(ImDrawIdx) == 4);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* verts = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
        continue;
      }
      const float x0 = (cmd.ClipRect.x - offset.x) * scale.x;
      const float y0 = (cmd.ClipRect.y - offset.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - offset.x) * scale.x;
      const float y1 = (cmd.ClipRect.w - offset.y) * scale.y;
      // An empty or inverted clip rectangle shows nothing, so the command is skipped.
      if (x1 <= x0 || y1 <= y0) continue;
      SDL_Rect clip{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                    static_cast<int>(y1 - y0)};
      SDL_RenderSetClipRect(renderer_, &clip);
      auto* texture = static_cast<ImmediateTexture*>(cmd.TextureId);
      SDL_Texture* sdl_texture = texture ? texture->SdlTexture(renderer_) : nullptr;
      // Indices count from VtxOffset, which lets 16-bit indices serve a list of more than 65536
      // vertices; the vertex count passed below shrinks by the same offset.
      const ImDrawVert* v = verts + cmd.VtxOffset;
      const int stride = static_cast<int>(sizeof(ImDrawVert));
      SDL_RenderGeometryRaw(renderer_, sdl_texture, reinterpret_cast<const float*>(&v->pos), stride,
                            reinterpret_cast<const SDL_Color*>(&v->col), stride,
                            reinterpret_cast<const float*>(&v->uv), stride,
                            list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset),
                            indices + cmd.IdxOffset, static_cast<int>(cmd.ElemCount),
                            static_cast<int>(sizeof(ImDrawIdx)));
    }
  }
  // A null rectangle turns clipping off again if it was off on entry.
  SDL_RenderSetClipRect(renderer_, had_clip ? &old_clip : nullptr);
}

}  // namespace rex::ui
