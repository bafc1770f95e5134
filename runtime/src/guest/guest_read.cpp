/*
 * Finds the engine's name text for a name index or a guest object. An object leads to its index,
 * the index to a table entry, and the entry is read one character at a time, narrow or wide by its
 * flag bit. The comparing functions walk the same path and must agree with the ones that build a
 * string.
 */
#include "guest/guest_read.h"

namespace tolva::guest {
namespace {

// The entry of a name index, or 0 when the table or the entry is not there.
std::uint32_t NameEntry(const std::uint8_t* base, std::uint32_t index) {
  const std::uint32_t entries = LoadU32(base, kNameTableEntries);
  // Entries are 4-byte addresses, so index 3 lies 12 bytes in. An index equal to the count is
  // already outside.
  if (!IsGuestPointer(entries) || index >= LoadU32(base, kNameTableCount)) return 0;
  const std::uint32_t entry = LoadU32(base, entries + 4 * index);
  return IsGuestPointer(entry) ? entry : 0;
}

// The name's character at `i`, 0 at its end.
char NameChar(const std::uint8_t* base, std::uint32_t entry, bool wide, std::uint32_t i) {
  const std::uint32_t chars = entry + kNameEntryText;
  if (!wide) return static_cast<char>(LoadU8(base, chars + i));
  const std::uint16_t unit = LoadU16(base, chars + 2 * i);
  // One '?' stands for one 16-bit unit, so a surrogate pair gives two.
  return unit >= 0x80 ? '?' : static_cast<char>(unit);
}

bool IsWide(const std::uint8_t* base, std::uint32_t entry) { return (LoadU32(base, entry) & kNameWideBit) != 0; }

}  // namespace

std::string NameText(const std::uint8_t* base, std::uint32_t index) {
  const std::uint32_t entry = NameEntry(base, index);
  if (entry == 0) return {};
  const bool wide = IsWide(base, entry);
  std::string text;
  for (std::uint32_t i = 0; i < kMaxNameChars; ++i) {
    const char c = NameChar(base, entry, wide, i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

bool NameTextIs(const std::uint8_t* base, std::uint32_t index, std::string_view text) {
  const std::uint32_t entry = NameEntry(base, index);
  if (entry == 0) return text.empty();
  const bool wide = IsWide(base, entry);
  for (std::uint32_t i = 0; i < kMaxNameChars; ++i) {
    const char c = NameChar(base, entry, wide, i);
    // Stored "ab" against "abc" ends here at i = 2 and fails on size.
    if (c == 0) return i == text.size();
    if (i >= text.size() || text[i] != c) return false;
  }
  // Reached after 128 matching characters; a longer text differs, because NameText would stop at
  // 128.
  return text.size() == kMaxNameChars;
}

std::string ObjectName(const std::uint8_t* base, std::uint32_t object) {
  if (!IsGuestPointer(object)) return {};
  return NameText(base, LoadU32(base, object + kObjectName));
}

bool ObjectNameIs(const std::uint8_t* base, std::uint32_t object, std::string_view text) {
  if (!IsGuestPointer(object)) return text.empty();
  return NameTextIs(base, LoadU32(base, object + kObjectName), text);
}

}  // namespace tolva::guest
