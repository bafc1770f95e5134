/*
 * Feeds generated and hand-damaged headers to parse_xex_header and compares the result with the
 * expected ids and image offset, or with no value for a header that must be rejected. Most cases
 * start from one valid header and change a single property.
 */
#include "game_folder/xex_header.h"

#include <gtest/gtest.h>

#include "disc_image/testing/image_writer.h"

namespace {

using tolva::disc_image::fixture::FakeXex;
using tolva::disc_image::fixture::xex_bytes;
using namespace tolva::game_folder;

std::optional<XexHeader> parse(const std::string& bytes) {
  return parse_xex_header({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Writes what fits of a big-endian value.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // The bound lets a value be cut at the end: at cap - 3, three bytes are written and the fourth
  // is dropped.
  for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The entry count is the big-endian number in bytes 20 to 23, right before the table.
std::string with_count(std::string bytes, std::uint32_t count) {
  put_be32(bytes, 20, count);
  return bytes;
}

TEST(XexHeader, ReadsTheIdsOrRejectsTheHeader) {
  const FakeXex game{.title_id = 0x4D5307E6, .media_id = 0x1A2B3C4D, .image_offset = 0x3000};
  const XexHeader want{.media_id = 0x1A2B3C4D, .title_id = 0x4D5307E6, .image_offset = 0x3000};
  const std::string valid = xex_bytes(game);
  FakeXex with_others = game;
  with_others.other_entries = {{0x000003FF, 0x10}, {0x00010001, 0x20}, {0x00040005, 0x30}};
  FakeXex without_info = with_others;
  without_info.execution_info = false;

  // A header of exactly the cap whose execution information lies at `info`.
  const auto info_at = [&](std::uint32_t info) {
    FakeXex moved = game;
    moved.execution_info_offset = info;
    std::string bytes = xex_bytes(moved);
    bytes.resize(kXexHeaderCap, '\0');
    // Execution information takes 16 bytes, with the media id at its start and the title id at 12.
    put_be32(bytes, info, game.media_id);
    put_be32(bytes, info + 12, game.title_id);
    return bytes;
  };

  // The first execution information entry is unusable; a later good one is not tried.
  std::string first_bad = xex_bytes(with_others);
  // Overwrites the first of four entries, so the good one stays in the table. The explicit length
  // 8 is needed because the literal contains zero bytes.
  first_bad = with_count(first_bad.replace(24, 8, std::string("\x00\x04\x00\x06\xFF\xFF\xFF\xF8", 8)), 4);
  // 24 bytes announcing one entry, followed by 4 of the 8 bytes an entry takes.
  std::string key_without_value = with_count(std::string("XEX2") + std::string(20, '\0'), 1);
  key_without_value += std::string("\x00\x04\x00\x06", 4);

  struct Case {
    const char* what;
    std::string bytes;
    std::optional<XexHeader> want;
  };
  // From cap - 16 the information ends exactly at the cap; one byte later it does not fit. In 32
  // bits 0xFFFFFFF8 + 16 wraps to 8, which would look in range.
  const Case cases[] = {
      {"plain", valid, want},
      {"after other entries", xex_bytes(with_others), want},
      {"count larger than the header", with_count(valid, 0xFFFFFFFF), want},
      {"info ending at the cap", info_at(kXexHeaderCap - 16), want},
      {"info past the cap", info_at(kXexHeaderCap - 15), std::nullopt},
      {"info offset wrapping around", xex_bytes(FakeXex{.execution_info_offset = 0xFFFFFFF8}), std::nullopt},
      {"23 bytes", valid.substr(0, 23), std::nullopt},
      {"24 bytes without entries", with_count(valid.substr(0, 24), 0), std::nullopt},
      {"wrong magic", "XEX1" + valid.substr(4), std::nullopt},
      {"no execution information", xex_bytes(without_info), std::nullopt},
      {"count hides the entry", with_count(xex_bytes(with_others), 3), std::nullopt},
      {"first of two is unusable", first_bad, std::nullopt},
      {"key without a value", key_without_value, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.bytes), c.want);
  }
}

}  // namespace
