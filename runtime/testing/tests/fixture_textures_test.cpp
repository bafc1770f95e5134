// The stand-in game's textures are the ones the kit looks for: each atlas
// passes its fingerprint, the badge its window hash and checksum.
#include "testing/fixture_textures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "menu/menu_images.h"
#include "prompts/atlases.h"

namespace tolva::testing {
namespace {

TEST(FixtureTextures, EachAtlasIsFoundAsTheGames) {
  const auto atlases = prompts::Atlases();
  for (const prompts::AtlasDef& def : atlases) {
    const auto stored = FixturePromptAtlas(def.name);
    // Fatal on a mismatch, because FingerprintMatches below gets a bare pointer and no length.
    ASSERT_EQ(stored.size(), def.byte_size) << def.name;
    // Every pair is tried, so an atlas must match its own fingerprint and no other.
    for (const prompts::AtlasDef& other : atlases)
      EXPECT_EQ(prompts::FingerprintMatches(stored.data(), other), other.name == def.name) << def.name << " as " << other.name;
  }
  EXPECT_TRUE(FixturePromptAtlas("HUD_Unknown").empty());
}

TEST(FixtureTextures, TheBadgeIsFoundAsTheGames) {
  rex::memory::Memory memory;
  const std::uint32_t at = PlaceFixtureBlankBadge(memory);
  ASSERT_NE(at, 0u);
  EXPECT_EQ(at % menu::kTextureAlignment, 0u);
  // Comparing the whole list also fails on a second hit elsewhere in memory, not just on a missing
  // one.
  EXPECT_EQ(menu::FindTextures(memory.virtual_membase(), menu::kBlankBadgeWindowHash, menu::kBlankBadgeCrc),
            std::vector<std::uint32_t>{at});
}

// Appends the forcing tail to data of several lengths; at size 0 the tail alone must produce the
// wanted checksum.
TEST(FixtureTextures, ForcesAnyChecksum) {
  for (std::uint32_t crc : {0u, 0xFFFFFFFFu, 0xB986BA40u, 0x12345678u}) {
    for (std::size_t size : {0u, 1u, 5u, 100u}) {
      std::vector<std::uint8_t> data(size);
      // The cast wraps at 256: index 7 gives 270, stored as 14.
      for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
      const auto tail = Crc32Forcing(data, crc);
      data.insert(data.end(), tail.begin(), tail.end());
      EXPECT_EQ(menu::Crc32(data), crc) << size;
    }
  }
}

}  // namespace
}  // namespace tolva::testing
