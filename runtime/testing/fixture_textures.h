#pragma once
// The stand-in game's own textures that the kit finds by their content: the
// button prompt atlases and the mutator menu's blank badge. Their pictures
// are made up; the bytes the kit recognises them by are the game's.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "rex/memory/memory.h"

namespace tolva::testing {

// The made-up copy of the game's prompt atlas `name` (one of the kit's
// known atlases), as stored: tiled DXT5 blocks of its whole byte size. Empty
// for a name the kit does not know.
std::vector<std::uint8_t> FixturePromptAtlas(std::string_view name);

// Puts the atlas into guest physical memory, at `at` (the game loading it
// again over a copy) or page aligned where there is room, and reports its
// creation as the guest GPU does; the guest address, or 0 when there is no
// such atlas or no room.
std::uint32_t PlaceFixturePromptAtlas(rex::memory::Memory& memory, std::string_view name, std::uint32_t at = 0);

// The mutator menu's blank badge (16 KiB of 64 x 64 texels): a grey disc.
std::vector<std::uint8_t> FixtureBlankBadge();
// Puts the badge into guest physical memory, page aligned: its guest address, or 0.
std::uint32_t PlaceFixtureBlankBadge(rex::memory::Memory& memory);

// The four bytes that, appended to `data`, give the whole the CRC-32 `crc`.
std::array<std::uint8_t, 4> Crc32Forcing(std::span<const std::uint8_t> data, std::uint32_t crc);

}  // namespace tolva::testing
