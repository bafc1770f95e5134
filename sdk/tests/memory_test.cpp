#include <array>

#include <gtest/gtest.h>

#include "rex/memory/endian.h"

namespace {

TEST(GuestEndian, StoresBigEndianAndLoadsBack) {
  std::array<std::uint8_t, 16> mem{};
  rex::memory::Store<std::uint32_t>(mem.data(), 4, 0x11223344u);
  EXPECT_EQ(mem[4], 0x11);
  EXPECT_EQ(mem[7], 0x44);
  EXPECT_EQ(rex::memory::Load<std::uint32_t>(mem.data(), 4), 0x11223344u);

  rex::memory::Store<float>(mem.data(), 8, 1.5f);
  EXPECT_EQ(mem[8], 0x3F);
  EXPECT_EQ(rex::memory::Load<float>(mem.data(), 8), 1.5f);

  rex::memory::Store<std::int16_t>(mem.data(), 0, -2);
  EXPECT_EQ(mem[0], 0xFF);
  EXPECT_EQ(mem[1], 0xFE);
  EXPECT_EQ(rex::memory::Load<std::int16_t>(mem.data(), 0), -2);
}

}  // namespace
