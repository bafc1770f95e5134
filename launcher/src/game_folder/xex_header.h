#pragma once
// The few fields of a game executable's XEX2 header that identify the game.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tolva::game_folder {

// Only this much of the executable is read for its header, whatever its size.
constexpr std::size_t kXexHeaderCap = 1 << 20;

struct XexHeader {
  std::uint32_t media_id = 0;
  std::uint32_t title_id = 0;
  std::uint32_t image_offset = 0;  // where the image data behind the header begins

  bool operator==(const XexHeader&) const = default;
};

// `bytes` is the executable's start as read (at most kXexHeaderCap bytes).
// nullopt: not an executable header with execution information.
std::optional<XexHeader> parse_xex_header(std::span<const std::uint8_t> bytes);

}  // namespace tolva::game_folder
