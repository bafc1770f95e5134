/*
 * Draws a 64 x 64 icon and copies it over the blank badge texture wherever that badge lies in
 * guest memory. InstallPerfectAmmoIcon takes the lock, has FindTextures walk the memory range with
 * a cheap hash and then a checksum, and overwrites the hits. Until a badge is found each call
 * searches anew; after the first success the shared state makes later calls return at once.
 */
#include "menu/menu_images.h"

#include <cstring>
#include <mutex>

#include "menu/options_state.h"
#include "menu/pc_options.h"

namespace tolva::menu {
namespace {

constexpr int kIconSide = 64;  // 64 x 64 texels of 4 bytes

// A gold cartridge on a dark round badge, alpha first, as the game's badge
// textures store their texels.
constexpr std::array<std::uint8_t, kTextureBytes> DrawIcon() {
  std::array<std::uint8_t, kTextureBytes> texels{};
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // Doubling keeps the centre, 31.5, in whole numbers: x = 31 gives -1 and x = 32 gives 1, so
      // the circle is symmetric. Radii double too, and 60 means 30 texels.
      const int dx = 2 * x - (kIconSide - 1);
      const int dy = 2 * y - (kIconSide - 1);
      const int r2 = dx * dx + dy * dy;  // in half texels
      // Alpha 0 stays for texels outside the circle, which leaves the corners transparent.
      std::uint8_t a = 0, r = 0, g = 0, b = 0;
      if (r2 <= 60 * 60) {
        a = 255, r = 40, g = 36, b = 30;  // badge
        if (r2 >= 54 * 54) r = 214, g = 170, b = 60;  // rim
        const bool casing = x >= 26 && x <= 37 && y >= 24 && y <= 50;
        const int tip_dx = 2 * x - 63;
        // Widens downward: y = 12 covers nothing, as tip_dx is odd and never 0, while y = 13
        // allows 1 + 8 = 9, which is x from 30 to 33.
        const bool tip = y >= 12 && y < 24 && tip_dx * tip_dx <= (y - 12) * (y - 12) * 1 + (y - 12) * 8;
        if (casing || tip) r = 236, g = 190, b = 70;
        if (y >= 44 && y <= 50 && x >= 24 && x <= 39) r = 250, g = 214, b = 110;  // rim of the casing
      }
      const std::size_t at = static_cast<std::size_t>((y * kIconSide + x) * 4);
      texels[at] = a;
      texels[at + 1] = r;
      texels[at + 2] = g;
      texels[at + 3] = b;
    }
  }
  return texels;
}

}  // namespace

std::mutex& detail::IconMutex() {
  static std::mutex mutex;
  return mutex;
}
detail::IconState& detail::Icon() {
  static IconState state;
  return state;
}

const std::array<std::uint8_t, kTextureBytes> kPerfectAmmoIconTexture = DrawIcon();

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (std::uint8_t byte : bytes) {
    // The XOR has to come before the multiply for FNV-1a; the product wraps at 64 bits.
    hash ^= byte;
    hash *= 0x100000001B3;
  }
  return hash;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFF;
}

std::vector<std::uint32_t> FindTextures(const std::uint8_t* base, std::uint64_t window_hash, std::uint32_t crc) {
  std::vector<std::uint32_t> found;
  const std::uint64_t end = std::uint64_t{kPhysicalStart} + kPhysicalSize;
  // The step is smaller than a texture because one may begin on any 4096-byte boundary. The last
  // start tried is 0xBFFFC000, and the whole range has to be readable through `base`.
  for (std::uint64_t a = kPhysicalStart; a + kTextureBytes <= end; a += kTextureAlignment) {
    const std::uint8_t* texture = base + a;
    // Only the small window is read for most candidates; the checksum only on a hit.
    if (Fnv1a64({texture + kBlankBadgeWindowOffset, kWindowSize}) != window_hash) continue;
    if (Crc32({texture, kTextureBytes}) == crc) found.push_back(static_cast<std::uint32_t>(a));
  }
  return found;
}

bool InstallPerfectAmmoIcon(std::uint8_t* base) {
  std::lock_guard lock(detail::IconMutex());
  detail::IconState& icon = detail::Icon();
  // The flag has to remember the success: the overwritten badges no longer hold the blank image,
  // so a new search would not find them.
  if (icon.installed) return true;
  const std::vector<std::uint32_t> badges = FindTextures(base, icon.window_hash, icon.crc);
  if (badges.empty()) {
    Warn("[Tolva menu images] The blank mutator badge is not in memory yet");
    return false;
  }
  for (std::uint32_t address : badges) {
    std::memcpy(base + address, kPerfectAmmoIconTexture.data(), kTextureBytes);
    Info("[Tolva menu images] Perfect ammo icon written over the blank mutator badge at {:08X}", address);
  }
  icon.installed = true;
  return true;
}

}  // namespace tolva::menu
