#pragma once
// DXT5 (BC3) blocks as the Xbox 360 GPU stores them: 16-bit words
// big-endian, blocks in its tiled order. Pure functions on values.
#include <array>
#include <cstdint>

namespace tolva::prompts {

// One stored block, every 16-bit word byte-swapped from the usual layout.
using Block = std::array<std::uint8_t, 16>;
// 16 pixels {R, G, B, A}, row-major, top row first.
using PixelBlock = std::array<std::array<std::uint8_t, 4>, 16>;

// Byte offset of block (x, y) inside a tiled texture of 16-byte blocks.
std::uint32_t TiledBlockOffset(std::uint32_t x, std::uint32_t y, std::uint32_t pitch_blocks);
PixelBlock DecodeDxt5(const Block& xenos_block);
// A principal-axis fit; always in 4-colour mode.
Block EncodeDxt5(const PixelBlock& pixels);

}  // namespace tolva::prompts
