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
    EXPECT_EQ(is_utf8(c.in), c.in == c.want) << c.in;
  }
}

}  // namespace
