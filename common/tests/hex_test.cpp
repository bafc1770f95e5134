/*
 * Checks hex text in both directions: bytes to digits in either case, and digits back into a
 * buffer whose size fixes how many are needed.
 */
#include "common/hex.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace tolva::common;

TEST(Hex, WritesTwoDigitsAByteInEitherCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
  EXPECT_EQ(hex(bytes), "000fa5ff10");
  EXPECT_EQ(hex(bytes, HexCase::upper), "000FA5FF10");
  EXPECT_EQ(hex(std::span<const std::uint8_t>()), "");
}

TEST(Hex, ReadsExactlyTwiceAsManyDigitsOfEitherCase) {
  struct Case {
    const char* text;
    bool read;
    std::array<std::uint8_t, 3> want;
  };
  // Three bytes take six digits. The last three texts have that length, so only the check of each
  // character can refuse them.
  const Case cases[] = {
      {"0aFf10", true, {0x0A, 0xFF, 0x10}},
      {"ABCDEF", true, {0xAB, 0xCD, 0xEF}},
      {"0aff1", false, {}},    // short
      {"0aff100", false, {}},  // long
      {"0aff1g", false, {}},
      {"0a ff1", false, {}},
      {"+0aff1", false, {}},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 3> out{};
    EXPECT_EQ(from_hex(c.text, out), c.read) << c.text;
    // After a refusal the buffer's content is left open.
    if (c.read) {
      EXPECT_EQ(out, c.want) << c.text;
    }
  }
  EXPECT_EQ(hex_digit('7'), 7);
  EXPECT_EQ(hex_digit('f'), 15);
  EXPECT_EQ(hex_digit('F'), 15);
  EXPECT_EQ(hex_digit('g'), -1);
  // '/' comes directly before '0' in ASCII and catches a range that starts one too low.
  EXPECT_EQ(hex_digit('/'), -1);
}

}  // namespace
