/*
 * Checks the search for the blank badge texture in guest memory and its replacement by the perfect
 * ammo icon. A candidate must match a hash over a small window and then a checksum over the whole
 * texture. The tests place a made-up badge and set its fingerprint before they search, since both
 * steps compare against that fingerprint.
 */
#include <cstring>

#include "menu_fixture.h"
#include "testing/guest_space.h"

namespace tolva::menu::testing {
namespace {

using MenuImages = OptionsTest;

std::span<const std::uint8_t> Bytes(const char* text) {
  return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// Known results pin both functions to the standard variants. Empty input gives the FNV-1a start
// value and a CRC-32 of 0.
TEST_F(MenuImages, HashesAsTheCommonForms) {
  EXPECT_EQ(Fnv1a64(Bytes("")), 0xCBF29CE484222325u);
  EXPECT_EQ(Fnv1a64(Bytes("a")), 0xAF63DC4C8601EC8Cu);
  EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes("")), 0u);
}

class BadgeMemory : public MenuImages {
 protected:
  BadgeMemory() : base_(tolva::testing::GuestBase()) {
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes the stretches differ, so byte 0 is
    // 0 and byte 256 is 1.
    for (std::uint32_t i = 0; i < kTextureBytes; ++i) badge_[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }
  ~BadgeMemory() override {
    // Clears each placed texture, icon or badge, so that a later test in the same process doesn't
    // find it.
    for (std::uint32_t address : placed_) std::memset(base_ + address, 0, kTextureBytes);
  }
  void Place(std::uint32_t address, const std::uint8_t* bytes) {
    std::memcpy(base_ + address, bytes, kTextureBytes);
    placed_.push_back(address);
  }
  std::uint64_t WindowHash() const { return Fnv1a64({badge_ + kBlankBadgeWindowOffset, kWindowSize}); }
  std::uint32_t Crc() const { return Crc32({badge_, kTextureBytes}); }
  bool HoldsIcon(std::uint32_t address) const {
    return std::memcmp(base_ + address, kPerfectAmmoIconTexture.data(), kTextureBytes) == 0;
  }
  bool HoldsBadge(std::uint32_t address) const { return std::memcmp(base_ + address, badge_, kTextureBytes) == 0; }

  std::uint8_t* base_;
  std::uint8_t badge_[kTextureBytes];
  std::vector<std::uint32_t> placed_;
};

TEST_F(BadgeMemory, WritesTheIconOverEveryBadgeOnce) {
  SetBlankBadgeForTesting(WindowHash(), Crc());
  // With no badge placed, the install reports false and leaves the work for a later call.
  EXPECT_FALSE(InstallPerfectAmmoIcon(base_));
  EXPECT_TRUE(log_.Contains("[Tolva menu images] The blank mutator badge is not in memory yet"));

  std::uint8_t lookalike[kTextureBytes];
  std::memcpy(lookalike, badge_, kTextureBytes);
  lookalike[0] ^= 0xFF;  // same window, other texels
  Place(0xBFFFC000, badge_);           // the last candidate
  Place(0xA1234000, badge_);
  Place(0xA2000800, badge_);           // not on a 4096-byte boundary
  Place(0xA3000000, lookalike);
  log_.sink().clear();
  // Results come in address order, not in the order of placing. The lookalike passes the window
  // hash and drops out at the checksum.
  EXPECT_EQ(FindTextures(base_, WindowHash(), Crc()), (std::vector<std::uint32_t>{0xA1234000, 0xBFFFC000}));
  EXPECT_TRUE(InstallPerfectAmmoIcon(base_));
  EXPECT_TRUE(HoldsIcon(0xA1234000));
  EXPECT_TRUE(HoldsIcon(0xBFFFC000));
  EXPECT_TRUE(HoldsBadge(0xA2000800));
  EXPECT_EQ(std::memcmp(base_ + 0xA3000000, lookalike, kTextureBytes), 0);
  EXPECT_EQ(log_.texts(),
            (std::vector<std::string>{
                "[Tolva menu images] Perfect ammo icon written over the blank mutator badge at A1234000",
                "[Tolva menu images] Perfect ammo icon written over the blank mutator badge at BFFFC000"}));

  // The game loads the badge again: the icon counts as installed all the same.
  Place(0xA1234000, badge_);
  EXPECT_TRUE(InstallPerfectAmmoIcon(base_));
  EXPECT_TRUE(HoldsBadge(0xA1234000));
}

TEST_F(MenuImages, TheGameBadgeIsSoughtWithItsOwnFingerprint) {
  // Nothing in an empty guest memory matches the real badge.
  SetBlankBadgeForTesting(kBlankBadgeWindowHash, kBlankBadgeCrc);
  EXPECT_TRUE(FindTextures(tolva::testing::GuestBase(), kBlankBadgeWindowHash, kBlankBadgeCrc).empty());
  EXPECT_FALSE(InstallPerfectAmmoIcon(tolva::testing::GuestBase()));
  // The icon replaces a whole texture, so a different size would leave badge bytes behind or run
  // past the end.
  EXPECT_EQ(kPerfectAmmoIconTexture.size(), kTextureBytes);
}

}  // namespace
}  // namespace tolva::menu::testing
