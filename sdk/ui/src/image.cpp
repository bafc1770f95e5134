/*
 * Decodes an image held in memory into RGBA pixels, four bytes each, by way of stb_image.
 */
#include "rex/ui/image.h"

#include <climits>
#include <cstring>

#include <stb/stb_image.h>

namespace rex::ui {

std::vector<std::uint8_t> DecodeImageRGBA(const std::uint8_t* bytes, std::size_t size, int& width,
                                          int& height) {
  width = 0;
  height = 0;
  if (!bytes || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return {};
  // Decoded into locals first, so the caller's width and height stay 0 unless pixels are returned
  // with them.
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (!pixels) return {};
  std::vector<std::uint8_t> out;
  if (w > 0 && h > 0) {
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::memcpy(out.data(), pixels, out.size());
    width = w;
    height = h;
  }
  stbi_image_free(pixels);
  return out;
}

}  // namespace rex::ui
