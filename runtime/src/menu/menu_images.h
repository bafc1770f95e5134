#pragma once
// Pictures the port puts into the game's menus in place of the game's own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolva::menu {

inline constexpr std::uint32_t kPhysicalStart = 0xA0000000;
inline constexpr std::uint32_t kPhysicalSize = 0x20000000;
inline constexpr std::uint32_t kTextureAlignment = 4096;
inline constexpr std::uint32_t kTextureBytes = 16384;
inline constexpr std::uint32_t kBlankBadgeWindowOffset = 0x36A0;
inline constexpr std::uint32_t kWindowSize = 64;
inline constexpr std::uint64_t kBlankBadgeWindowHash = 0x69370B149EFF9B53;
inline constexpr std::uint32_t kBlankBadgeCrc = 0xB986BA40;

// The icon, in the badge's size.
extern const std::array<std::uint8_t, kTextureBytes> kPerfectAmmoIconTexture;

// Writes the icon over every copy of the game's blank mutator badge in guest
// memory (`base` maps guest address 0). True when the icon is in place, now
// or from an earlier call; false while the badge is not loaded.
bool InstallPerfectAmmoIcon(std::uint8_t* base);

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes);
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
// Guest addresses of textures whose window hashes to `window_hash` and whose
// whole bytes give `crc`, in address order.
std::vector<std::uint32_t> FindTextures(const std::uint8_t* base, std::uint64_t window_hash, std::uint32_t crc);

}  // namespace tolva::menu
