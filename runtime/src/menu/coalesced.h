#pragma once
// The game's coalesced bundles of localised texts and ini settings: a list of
// ini files, each a list of sections of key/value pairs, kept in file order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolva::menu {

struct CoalescedString {
  std::u16string text;
  bool wide = false;          // stored as 16-bit units
  bool empty_marker = false;  // stored with length 0

  static CoalescedString FromAscii(const std::string& bytes);
  // Sets `wide` when a unit is above 127.
  static CoalescedString FromUtf8(const std::string& utf8);
  // Units above 127 become "?".
  std::string Ascii() const;

  bool operator==(const CoalescedString&) const = default;
};

struct CoalescedKey {
  CoalescedString name;
  CoalescedString value;
  bool operator==(const CoalescedKey&) const = default;
};

struct CoalescedSection {
  CoalescedString name;
  std::vector<CoalescedKey> keys;
  bool operator==(const CoalescedSection&) const = default;
};

struct CoalescedFile {
  CoalescedString name;
  std::vector<CoalescedSection> sections;
  bool operator==(const CoalescedFile&) const = default;
};

struct Coalesced {
  std::vector<CoalescedFile> files;
  bool operator==(const Coalesced&) const = default;
};

// Empty for a malformed blob: a count or string that runs past the end, a
// negative count, or bytes after the last file.
std::optional<Coalesced> ParseCoalesced(const std::vector<std::uint8_t>& blob);
std::vector<std::uint8_t> SerializeCoalesced(const Coalesced& bundle);

}  // namespace tolva::menu
