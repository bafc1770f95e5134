/*
 * Keeps one handler in an atomic and calls it for each created texture; while none is set, notices
 * are dropped.
 */
#include "rex/graphics/texture_notices.h"

#include <atomic>

namespace rex::graphics {
namespace {

std::atomic<TextureCreatedHandler> g_handler{nullptr};

}  // namespace

void SetTextureCreatedHandler(TextureCreatedHandler handler) { g_handler.store(handler); }

void NotifyTextureCreated(const CreatedTexture& texture) {
  if (TextureCreatedHandler handler = g_handler.load()) handler(texture);
}

}  // namespace rex::graphics
