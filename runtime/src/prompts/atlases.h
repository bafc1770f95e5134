#pragma once
// The game's prompt atlases: Xbox pad glyphs packed into tiled DXT5 textures
// in guest physical memory, their prompt cells and content fingerprints.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prompts/dxt5.h"
#include "prompts/pad_glyphs.h"

namespace tolva::prompts {

inline constexpr std::uint32_t kPhysicalSize = 0x20000000;  // 512 MiB
inline constexpr std::uint32_t kPhysicalMask = 0x1FFFFFFF;  // guest address to physical offset
inline constexpr std::uint32_t kTextureAlignment = 4096;    // a texture base is page aligned
inline constexpr std::uint32_t kPhysicalView = 0xA0000000;  // guest address of physical offset 0
inline constexpr float kDiscMargin = 1.5f;                  // pixels added to a disc's radii
inline constexpr std::uint8_t kForeignAlpha = 16;           // up to this an atlas pixel is background

// One prompt cell, in pixels.
struct Slot {
  std::uint16_t u, v, w, h;
  PadButton button;
};

struct AtlasDef {
  std::string_view name;
  std::uint32_t byte_size;  // whole 32 x 32-block macro tiles
  std::uint16_t width, height;
  std::uint16_t pitch_blocks;
  std::array<std::uint32_t, 4> fingerprint_offsets;
  std::uint64_t fingerprint_hash;
  std::uint64_t first_block_hash;  // 0 skips the early test
  std::span<const Slot> slots;
  bool round_buttons;  // face buttons and stick presses sit on round discs
};

// The seven known atlases, in table order.
std::span<const AtlasDef> Atlases();

// One copy of an atlas in guest memory.
struct Instance {
  std::uint32_t physical = 0;
  std::vector<Block> original;  // the game's own blocks, one per block offset
  std::vector<Block> written;   // what was last written; empty when nothing since the original
  std::string written_key;      // the style key of `written`
};

struct AtlasState {
  AtlasDef def;
  std::vector<std::uint32_t> block_offsets;  // stored offset of every block under a cell
  std::vector<std::pair<std::uint16_t, std::uint16_t>> block_coords;  // column, row
  std::vector<Instance> instances;
};

// The blocks touching a cell grown by one pixel, row by row.
AtlasState BuildAtlasState(const AtlasDef& def);
// FNV-1a over the four stored 16-byte samples, checked against the atlas.
bool FingerprintMatches(const std::uint8_t* data, const AtlasDef& def);
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull);

}  // namespace tolva::prompts
