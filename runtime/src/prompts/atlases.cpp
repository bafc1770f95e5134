/*
 * Holds the table of known prompt atlases, recognises one in memory and works out which of its
 * blocks the prompts touch. A candidate's bytes go through FingerprintMatches, which hashes four
 * short samples instead of the whole texture. BuildAtlasState then turns the pixel cells of a
 * definition into block positions and stored offsets. The tables are constant and the functions
 * keep no state between calls.
 */
#include "prompts/atlases.h"

#include <algorithm>

namespace tolva::prompts {
namespace {

// The 64-bit FNV prime. It belongs with the default start value in the header; changing either
// makes every stored hash in the table wrong.
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// One DXT5 block is 16 bytes, and the sample offsets are multiples of 16, so each sample is one
// whole block.
constexpr std::uint32_t kSampleSize = 16;

// A button may have several cells, so the button does not identify a slot.
constexpr Slot kFontSlots[] = {
    {201, 55, 24, 26, PadButton::kA},
    {227, 55, 26, 26, PadButton::kB},
    {196, 109, 24, 26, PadButton::kX},
    {222, 109, 24, 26, PadButton::kY},
    {33, 136, 22, 26, PadButton::kLeftTrigger},
    {204, 190, 22, 26, PadButton::kLeftTrigger},
    {57, 136, 22, 26, PadButton::kRightTrigger},
    {228, 190, 22, 26, PadButton::kRightTrigger},
    {81, 136, 27, 26, PadButton::kLeftShoulder},
    {0, 217, 27, 26, PadButton::kLeftShoulder},
    {110, 136, 27, 26, PadButton::kRightShoulder},
    {29, 217, 27, 26, PadButton::kRightShoulder},
    {149, 55, 28, 26, PadButton::kStart},
    {75, 55, 28, 26, PadButton::kStart},
    {45, 55, 28, 26, PadButton::kBack},
    {105, 55, 28, 26, PadButton::kBack},
    {203, 82, 18, 26, PadButton::kLeftStick},
    {223, 82, 18, 26, PadButton::kLeftStick},
    {0, 82, 18, 26, PadButton::kRightStick},
    {142, 163, 29, 26, PadButton::kLeftStickPress},
    {80, 163, 29, 26, PadButton::kRightStickPress},
    {204, 163, 24, 26, PadButton::kDpadAll},
    {216, 28, 20, 26, PadButton::kDpadUp},
    {230, 163, 24, 26, PadButton::kDpadUp},
    {0, 55, 18, 26, PadButton::kDpadDown},
    {78, 190, 24, 26, PadButton::kDpadDown},
    {20, 55, 23, 26, PadButton::kDpadLeft},
    {0, 190, 24, 26, PadButton::kDpadLeft},
    {196, 28, 18, 26, PadButton::kDpadRight},
    {26, 190, 24, 26, PadButton::kDpadRight},
    {156, 190, 24, 26, PadButton::kDpadUpDown},
    {180, 190, 23, 26, PadButton::kDpadLeftRight},
};

constexpr Slot kActionIcons2Slots[] = {
    {99, 3, 26, 26, PadButton::kB},
    {100, 34, 24, 24, PadButton::kB},
    {7, 210, 24, 24, PadButton::kY},
    {47, 210, 24, 24, PadButton::kY},
    {4, 132, 28, 30, PadButton::kLeftTrigger},
    {53, 134, 25, 28, PadButton::kRightTrigger},
    {6, 172, 24, 26, PadButton::kLeftTrigger},
    {52, 170, 28, 30, PadButton::kRightTrigger},
};

constexpr Slot kBrakmorSlots[] = {
    {180, 337, 24, 24, PadButton::kY},
    {394, 423, 24, 26, PadButton::kY},
    {217, 331, 25, 25, PadButton::kA},
    {254, 332, 23, 24, PadButton::kA},
    {302, 317, 24, 24, PadButton::kB},
    {333, 317, 24, 24, PadButton::kX},
    {379, 318, 24, 24, PadButton::kX},
    {429, 449, 29, 29, PadButton::kRightStickPress},
    {466, 449, 29, 29, PadButton::kRightStickPress},
};

// In the four direction atlases the single cell is the whole 32 x 32 texture.
constexpr Slot kDirASlots[] = {{0, 0, 32, 32, PadButton::kA}};
constexpr Slot kDirBSlots[] = {{0, 0, 32, 32, PadButton::kB}};
constexpr Slot kDirXSlots[] = {{0, 0, 32, 32, PadButton::kX}};
constexpr Slot kDirYSlots[] = {{0, 0, 32, 32, PadButton::kY}};

// Byte sizes follow the pitch, not the width: 64 x 64 blocks of 16 bytes are 65536. A 32-pixel
// atlas has only 8 x 8 blocks but fills a 32 x 32-block tile, 16384 bytes. Each sample must end
// within that size, as 65520 + 16 = 65536 just does.
constexpr AtlasDef kAtlases[] = {
    {"Xbox360_18pt", 65536, 256, 256, 64, {2048, 23808, 38208, 63392}, 0x4F275066BCC4C36Cull,
     0xDBC0C4D02EFA6980ull, kFontSlots, false},
    {"HUD_ActionIcons2", 65536, 256, 256, 64, {192, 19616, 44592, 65520}, 0xA7A6CDBA24A68498ull,
     0xF16D627469FBB1BCull, kActionIcons2Slots, true},
    {"BrakmorHUD_ActionIcons", 262144, 512, 512, 128, {2208, 101024, 178160, 260080}, 0x104FCC5D6BCC684Eull,
     0x9696583721C51808ull, kBrakmorSlots, true},
    {"HUD_Dir_ButtonA", 16384, 32, 32, 32, {272, 1280, 4144, 5664}, 0xD1391F5D1B926434ull, 0x9A7CA26F2086FB57ull,
     kDirASlots, false},
    {"HUD_Dir_ButtonB", 16384, 32, 32, 32, {272, 1072, 4128, 5664}, 0x3A3B7F982BE5036Full, 0x5D10A835F49D28E8ull,
     kDirBSlots, false},
    {"HUD_Dir_ButtonX", 16384, 32, 32, 32, {272, 1280, 4144, 5664}, 0x918B0905E5B3D6C7ull, 0x375D96590D049BEAull,
     kDirXSlots, false},
    {"HUD_Dir_ButtonY", 16384, 32, 32, 32, {272, 1072, 4144, 5664}, 0xEF796ADEBC67F707ull, 0x86AC5DB348648655ull,
     kDirYSlots, false},
};

}  // namespace

std::span<const AtlasDef> Atlases() { return kAtlases; }

// The xor comes before the multiply, which is what makes this FNV-1a. Passing an earlier result as
// hash continues it, so hashing pieces in turn equals hashing them joined; size 0 returns hash
// unchanged.
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// data must point at the atlas's base and be readable to the end of the furthest sample.
bool FingerprintMatches(const std::uint8_t* data, const AtlasDef& def) {
  std::uint64_t hash = Fnv1a(data + def.fingerprint_offsets[0], kSampleSize);
  // A shortcut that rejects a candidate after 16 bytes. The full hash covers this sample as well,
  // so skipping the test does not change the result.
  if (def.first_block_hash != 0 && hash != def.first_block_hash) return false;
  for (std::size_t i = 1; i < def.fingerprint_offsets.size(); ++i) {
    // Each sample continues the previous hash, so the order of the offsets is part of the
    // fingerprint.
    hash = Fnv1a(data + def.fingerprint_offsets[i], kSampleSize, hash);
  }
  return hash == def.fingerprint_hash;
}

AtlasState BuildAtlasState(const AtlasDef& def) {
  AtlasState state{def, {}, {}, {}};
  const int cols = def.width / 4, rows = def.height / 4;
  // Blocks are marked first and listed afterwards, so one shared by two cells appears once. The
  // font cells at u 201 and 227 both touch column 56.
  std::vector<std::uint8_t> selected(static_cast<std::size_t>(cols) * rows, 0);
  for (const Slot& s : def.slots) {
    // The cell grows by a pixel on each side, then is clamped to the atlas. For u 201 and w 24,
    // pixels 200 to 225 give columns 50 to 56; for u 0 and w 32 in a 32-pixel atlas, the clamp
    // gives columns 0 to 7.
    const int c0 = std::max(s.u - 1, 0) / 4, c1 = std::min(s.u + s.w, def.width - 1) / 4;
    const int r0 = std::max(s.v - 1, 0) / 4, r1 = std::min(s.v + s.h, def.height - 1) / 4;
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) selected[static_cast<std::size_t>(r) * cols + c] = 1;
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (!selected[static_cast<std::size_t>(r) * cols + c]) continue;
      // Both lists are filled together, so the same index means the same block in each.
      state.block_coords.emplace_back(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r));
      // Tiling depends on the pitch, which can exceed the columns in use: 32 against 8 in the
      // direction atlases.
      state.block_offsets.push_back(TiledBlockOffset(c, r, def.pitch_blocks));
    }
  }
  return state;
}

}  // namespace tolva::prompts
