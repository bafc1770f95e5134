#pragma once
// Notices of the textures the guest GPU creates.
#include <cstdint>

namespace rex::graphics {

struct CreatedTexture {
  std::uint32_t base_address = 0;  // guest address
  std::uint32_t width = 0;         // pixels
  std::uint32_t height = 0;
  bool tiled = false;
};

using TextureCreatedHandler = void (*)(const CreatedTexture&);

// One handler at a time; null removes it. It is called on the GPU side's
// thread for every texture the guest creates.
void SetTextureCreatedHandler(TextureCreatedHandler handler);
// The GPU side (and tests) report a created texture; without a handler
// nothing happens.
void NotifyTextureCreated(const CreatedTexture& texture);

}  // namespace rex::graphics
