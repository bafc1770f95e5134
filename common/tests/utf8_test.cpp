/*
 * Checks the text helpers on valid, broken and control-laden UTF-8: replacing invalid bytes,
 * encoding single code points and making outside text fit for one log line. The tables hold raw
 * bytes beside the expected text, so each rule can be read from its row.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace {

using tolva::common::is_utf8;
using tolva::common::lossy_utf8;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::string r = "\uFFFD";
  // One mark stands for a sequence that began validly and was cut short: E2 82 gives one. A byte
  // that cannot follow starts anew: after ED only 80 to 9F may come, so ED A0 80 gives three.
  // Literals are split before a letter such as "a", which the hex escape would otherwise take in
  // as a digit.
  const Case cases[] = {
      {"", ""},
      {"Coalesced_INT.bin", "Coalesced_INT.bin"},
      {"Espa\xC3\xB1" "a \xE2\x82\xAC \xF0\x9F\x8E\xAE", "Espa\xC3\xB1" "a \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\x80\x80", r + r},                   // lone continuation bytes
      {"\xC0\x80", r + r},                   // overlong form
      {"\xC3", r},                           // cut short
      {"\xC0\xAF", r + r},                   // overlong form of "/"
      {"\xE2\x82", r},                       // cut short at the end
      {"\xE2\x82" "A", r + "A"},             // cut short before another character
      {"\xED\xA0\x80", r + r + r},           // a surrogate
      {"\xF0\x9F\x98", r},                   // four-byte form cut short
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.want) << c.in;
    // Text is valid exactly when the replacement has nothing to change.
    EXPECT_EQ(is_utf8(c.in), c.in == c.want) << c.in;
  }
}

}  // namespace

namespace {

TEST(Utf8Append, WritesEachCodePointInItsShortestForm) {
  struct Case {
    char32_t code_point;
    std::string want;
  };
  // Takes both sides of each change in length: 7F and 80, 7FF and 800, then 10000 as the first
  // with four bytes and 10FFFF as the last code point.
  const Case cases[] = {
      {U'A', "A"},          {0x7F, "\x7F"},          {0x80, "\xC2\x80"},         {0xF1, "\xC3\xB1"},
      {0x7FF, "\xDF\xBF"},  {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"},   {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x1F3AE, "\xF0\x9F\x8E\xAE"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // Starts with a letter to show that the bytes are appended and the earlier text stays.
    std::string out = "x";
    tolva::common::append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.want) << static_cast<unsigned>(c.code_point);
    EXPECT_TRUE(tolva::common::is_utf8(out));
  }
}

}  // namespace

namespace {

TEST(LogText, PutsOutsideTextOnOneLineWithItsControlCharactersShownAsText) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The length 7 is given because a string built from the bare literal would end at its nul. C2 85
  // is valid UTF-8 for the control character U+0085 and is shown as a code point, while a stray FF
  // is shown as a byte.
  const Case cases[] = {
      {"", ""},
      {"Service unavailable", "Service unavailable"},
      {"\x1b[31mdown\x1b[0m\nfake line", "\\x1B[31mdown\\x1B[0m\\nfake line"},
      {"a\r\nb\tc\x7f", "a\\r\\nb\\tc\\x7F"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xC2\x85" "next line \xC2\x9B" "csi", "\\u{85}next line \\u{9B}csi"},
      {"bad \xFF\xC3 bytes", "bad \\xFF\\xC3 bytes"},
      {"Espa\xC3\xB1" "a \xE2\x82\xAC C:\\Users\\x", "Espa\xC3\xB1" "a \xE2\x82\xAC C:\\Users\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tolva::common::log_text(c.in), c.want) << c.in;
    // Backslashes pass unchanged, so text that was already converted does not grow when it is
    // logged again.
    EXPECT_EQ(tolva::common::log_text(c.want), c.want) << "twice: " << c.in;
  }
}

}  // namespace
