/*
 * Checks the reader and writer of the coalesced byte form against blobs built by hand. Be32,
 * Narrow and OneSection assemble the expected bytes without calling SerializeCoalesced, so a
 * mistake shared by reader and writer cannot hide in a round trip. The tests cover blobs that must
 * be refused, string forms that are read and written back, the order of repeated entries, and the
 * conversions between UTF-8, Latin-1 and UTF-16 units.
 */
#include "menu/coalesced.h"

#include <gtest/gtest.h>

namespace tolva::menu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builders of the byte form, independent of the writer.
void Be32(Bytes& out, std::int32_t v) {
  // Shifted as unsigned, so a negative length or count gives its two's complement bytes: -1
  // becomes FF FF FF FF.
  const auto u = static_cast<std::uint32_t>(v);
  out.insert(out.end(), {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)});
}
// The length counts the terminator: "F" becomes 0 0 0 2 'F' 0.
void Narrow(Bytes& out, const std::string& text, bool terminated = true) {
  Be32(out, static_cast<std::int32_t>(text.size() + (terminated ? 1 : 0)));
  out.insert(out.end(), text.begin(), text.end());
  if (terminated) out.push_back(0);
}
// One file "F" with one section "S" holding the given key records.
Bytes OneSection(const Bytes& keys, std::int32_t key_count) {
  // key_count is written as given and not checked against keys, which lets a test declare more
  // records than it supplies.
  Bytes out;
  Be32(out, 1);
  Narrow(out, "F");
  Be32(out, 1);
  Narrow(out, "S");
  Be32(out, key_count);
  out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

TEST(Coalesced, RefusesMalformedBlobs) {
  // Holds one complete record, k = v; the count passed to OneSection decides whether the blob is
  // valid.
  Bytes two_keys_declared;
  Narrow(two_keys_declared, "k");
  Narrow(two_keys_declared, "v");
  Bytes trailing = OneSection(two_keys_declared, 1);
  trailing.push_back(0);
  Bytes cut = OneSection(two_keys_declared, 1);
  // Drops the value's terminator: its length still says 2, but one byte is left.
  cut.pop_back();
  Bytes long_string;
  Be32(long_string, 1);
  Be32(long_string, 100);  // file name of 100 bytes, with 2 there
  long_string.insert(long_string.end(), {'a', 0});
  Bytes wide_past_end;
  Be32(wide_past_end, 1);
  // A negative length means wide units, and this one has no positive counterpart in 32 bits, so
  // plain negation would overflow.
  Be32(wide_past_end, INT32_MIN);  // 2^31 units
  // The section ends right after the count, so a reader that trusted it would reserve room for
  // 2^31 - 1 keys.
  Bytes huge_key_count = OneSection({}, 0x7FFFFFFF);

  const struct {
    const char* what;
    Bytes blob;
  } cases[] = {
      {"empty", {}},
      {"three bytes", {0, 0, 0}},
      {"negative file count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"negative key count", OneSection({}, -1)},
      {"a byte after the last file", trailing},
      {"a value cut short", cut},
      {"a string longer than the blob", long_string},
      {"a wide string of the smallest length", wide_past_end},
      {"a key count the bytes cannot hold", huge_key_count},
      {"two keys declared, one there", OneSection(two_keys_declared, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseCoalesced(c.blob).has_value());
  }
}

TEST(Coalesced, EmptyBundleRoundTrips) {
  const Bytes blob = {0, 0, 0, 0};
  const auto bundle = ParseCoalesced(blob);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->files.empty());
  EXPECT_EQ(SerializeCoalesced(*bundle), blob);
}

// The sign of the length picks the form: positive counts bytes, negative counts 16-bit units. FF
// FF FF FE is -2, so 'A' and its terminator follow, low byte first although the length itself is
// high byte first. One final zero is taken off as the terminator; a second one stays in the text.
TEST(Coalesced, ReadsStringFormsAndWritesThemBack) {
  const struct {
    const char* what;
    Bytes value;           // the stored value string
    std::u16string text;   // read as
    bool wide, empty_marker;
    // Differs from the value read only where the terminator was absent: the writer adds it, and
    // length 2 becomes 3.
    Bytes written;         // written back as
  } cases[] = {
      {"length 1 and a zero", {0, 0, 0, 1, 0}, u"", false, false, {0, 0, 0, 1, 0}},
      {"length 0", {0, 0, 0, 0}, u"", false, true, {0, 0, 0, 0}},
      {"no terminator", {0, 0, 0, 2, 'h', 'i'}, u"hi", false, false, {0, 0, 0, 3, 'h', 'i', 0}},
      {"two zeros at the end", {0, 0, 0, 3, 'a', 0, 0}, std::u16string(u"a\0", 2), false, false, {0, 0, 0, 3, 'a', 0, 0}},
      {"wide, low byte first", {0xFF, 0xFF, 0xFF, 0xFE, 0x41, 0, 0, 0}, u"A", true, false,
       {0xFF, 0xFF, 0xFF, 0xFE, 0x41, 0, 0, 0}},
      {"wide and empty", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, u"", true, false, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"wide beyond Latin-1", {0xFF, 0xFF, 0xFF, 0xFE, 0xAC, 0x20, 0, 0}, u"\u20AC", true, false,
       {0xFF, 0xFF, 0xFF, 0xFE, 0xAC, 0x20, 0, 0}},
      {"narrow high bytes", {0, 0, 0, 2, 0xE9, 0}, u"\u00E9", false, false, {0, 0, 0, 2, 0xE9, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes key;
    Narrow(key, "k");
    key.insert(key.end(), c.value.begin(), c.value.end());
    const auto bundle = ParseCoalesced(OneSection(key, 1));
    // Stops the test here on failure, before the empty result is dereferenced below.
    ASSERT_TRUE(bundle);
    const CoalescedString& value = bundle->files.at(0).sections.at(0).keys.at(0).value;
    EXPECT_EQ(value.text, c.text);
    EXPECT_EQ(value.wide, c.wide);
    EXPECT_EQ(value.empty_marker, c.empty_marker);
    Bytes want_key;
    Narrow(want_key, "k");
    want_key.insert(want_key.end(), c.written.begin(), c.written.end());
    EXPECT_EQ(SerializeCoalesced(*bundle), OneSection(want_key, 1));
  }
}

TEST(Coalesced, KeepsOrderAndDuplicatesThroughARoundTrip) {
  Coalesced bundle;
  // The same file name twice, and the same key with b, a, b: a reader that kept entries in a map
  // would merge or sort them and fail the comparison.
  for (const char* file_name : {"DunGame.int", "DunGame.int"}) {
    CoalescedFile file{CoalescedString::FromAscii(file_name), {}};
    CoalescedSection section{CoalescedString::FromAscii("Menu"), {}};
    for (const char* v : {"b", "a", "b"}) {
      section.keys.push_back({CoalescedString::FromAscii("Name"), CoalescedString::FromUtf8(v)});
    }
    // The ä is outside ASCII, so FromUtf8 makes this string wide and the round trip covers both
    // forms.
    section.keys.push_back({CoalescedString::FromAscii("Title"), CoalescedString::FromUtf8("Schärfe")});
    file.sections.push_back(section);
    file.sections.push_back(CoalescedSection{CoalescedString::FromAscii("Empty"), {}});
    bundle.files.push_back(file);
  }
  const auto again = ParseCoalesced(SerializeCoalesced(bundle));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, bundle);
}

// FromUtf8 turns a string wide once it decodes a character outside ASCII. Bytes it cannot decode
// become one '?' each, which leaves the string narrow.
TEST(Coalesced, ConvertsText) {
  const struct {
    std::string utf8;
    std::u16string units;
    bool wide;
  } cases[] = {
      {"\xC3\xA9t", u"\u00E9t", true},
      {"plain", u"plain", false},
      {"\xE2\x82\xAC", u"\u20AC", true},
      {"\xF0\x9F\x98\x80", u"????", false},  // four-byte forms are not taken
      {"\x80", u"?", false},
      {"a\xC3", u"a?", false},  // a lead byte without its follower
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const CoalescedString s = CoalescedString::FromUtf8(c.utf8);
    EXPECT_EQ(s.text, c.units);
    EXPECT_EQ(s.wide, c.wide);
    EXPECT_FALSE(s.empty_marker);
  }
  // FromAscii takes each byte as a Latin-1 unit and stays narrow, while Ascii() puts '?' for a
  // unit outside ASCII.
  EXPECT_EQ(CoalescedString::FromAscii("\xE9").text, u"\u00E9");
  EXPECT_FALSE(CoalescedString::FromAscii("\xE9").wide);
  EXPECT_EQ(CoalescedString{u"caf\u00E9"}.Ascii(), "caf?");
}

}  // namespace
}  // namespace tolva::menu
