/*
 * Finds the execution information entry in an XEX2 header's table of eight-byte entries and reads
 * the ids from the place it points to. Numbers are big-endian. The entry count and the offset come
 * from the input, so both are checked against the length before they are followed.
 */
#include "game_folder/xex_header.h"

#include <algorithm>
#include <cstring>

namespace tolva::game_folder {
namespace {

constexpr std::size_t kMinimumHeader = 24;
constexpr std::size_t kEntryCountOffset = 20;
constexpr std::size_t kImageOffsetOffset = 8;
constexpr std::uint8_t kExecutionInfoKey[4] = {0x00, 0x04, 0x00, 0x06};
constexpr std::uint64_t kExecutionInfoSize = 16;  // as far as the title id
constexpr std::size_t kTitleIdOffset = 12;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::optional<XexHeader> parse_xex_header(std::span<const std::uint8_t> bytes) {
  const std::size_t length = bytes.size();
  if (length < kMinimumHeader || std::memcmp(bytes.data(), "XEX2", 4) != 0) return std::nullopt;
  // An entry counts once its four key bytes fit: 28 bytes give (28 - 20) / 8 = 1, and the check of
  // at + 8 then rejects its cut-off value.
  const std::uint64_t count = std::min<std::uint64_t>(be32(&bytes[kEntryCountOffset]), (length - 20) / 8);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = 24 + 8 * i;
    if (std::memcmp(&bytes[at], kExecutionInfoKey, 4) != 0) continue;
    // The first execution information entry decides; no later one is tried.
    if (at + 8 > length) return std::nullopt;
    // Kept in 64 bits, so adding 16 to an offset near 0xFFFFFFFF cannot wrap past the check.
    const std::uint64_t info = be32(&bytes[at + 4]);
    if (info + kExecutionInfoSize > length) return std::nullopt;
    return XexHeader{
        .media_id = be32(&bytes[info]),
        .title_id = be32(&bytes[info + kTitleIdOffset]),
        .image_offset = be32(&bytes[kImageOffsetOffset]),
    };
  }
  return std::nullopt;
}

}  // namespace tolva::game_folder
