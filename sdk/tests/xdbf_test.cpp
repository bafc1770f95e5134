/*
 * Builds XDBF data in memory with XdbfBuilder and reads it back through XdbfGameData. The first
 * test covers complete data and the lookups that miss; the second damages the bytes or lets their
 * sizes lie, and expects a reader that is invalid or gives only what lies wholly within the data.
 */
#include <gtest/gtest.h>

#include "rex/system/xdbf.h"
#include "rex/testing/xdbf_builder.h"

namespace {

using rex::system::XLanguage;
using rex::system::util::XdbfGameData;
using rex::testing::XdbfBuilder;

XdbfGameData Wrap(const std::vector<std::uint8_t>& bytes) { return XdbfGameData(bytes.data(), bytes.size()); }

TEST(Xdbf, ReadsAchievementsStringsAndImages) {
  // The second achievement leaves most fields at their defaults, and French has one string where
  // English has two, so lookups can miss by id as well as by language.
  const auto bytes = XdbfBuilder()
                         .Achievements({{.id = 1, .label_id = 10, .description_id = 11, .unachieved_id = 12,
                                         .image_id = 0x20, .gamerscore = 50, .flags = 8},
                                        {.id = 2, .label_id = 13, .gamerscore = 0}})
                         .Strings(XLanguage::kEnglish, {{10, "First"}, {11, "Done"}})
                         .Strings(XLanguage::kFrench, {{10, "Premier"}})
                         .Image(0x20, {1, 2, 3})
                         .Build();
  const auto data = Wrap(bytes);
  ASSERT_TRUE(data.is_valid());
  const auto list = data.GetAchievements();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::tie(list[0].id, list[0].label_id, list[0].description_id, list[0].unachieved_id, list[0].image_id,
                     list[0].gamerscore, list[0].flags),
            std::make_tuple(1, 10, 11, 12, 0x20u, 50, 8u));
  EXPECT_EQ(list[1].id, 2);
  EXPECT_EQ(data.GetStringTableEntry(XLanguage::kEnglish, 11), "Done");
  EXPECT_EQ(data.GetStringTableEntry(XLanguage::kFrench, 10), "Premier");
  // English has string 11, but a lookup does not fall back to another language; choosing one that
  // exists is left to GetExistingLanguage.
  EXPECT_EQ(data.GetStringTableEntry(XLanguage::kFrench, 11), "");
  EXPECT_EQ(data.GetStringTableEntry(XLanguage::kGerman, 10), "");
  const auto image = data.GetEntry(rex::system::util::kImage, 0x20);
  ASSERT_TRUE(image);
  EXPECT_EQ(std::vector<std::uint8_t>(image.data, image.data + image.size), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(data.GetEntry(rex::system::util::kImage, 0x21));
  EXPECT_EQ(data.GetExistingLanguage(XLanguage::kFrench), XLanguage::kFrench);
  // No default language was stored here, so a missing one gives English; the data below stores
  // French, and the same question gives French.
  EXPECT_EQ(data.GetExistingLanguage(XLanguage::kGerman), XLanguage::kEnglish);
  const auto with_default = Wrap(XdbfBuilder().Strings(XLanguage::kFrench, {}).DefaultLanguage(XLanguage::kFrench).Build());
  EXPECT_EQ(with_default.GetExistingLanguage(XLanguage::kGerman), XLanguage::kFrench);
}

TEST(Xdbf, IsEmptyForOtherBytesAndDropsWhatReachesPastTheEnd) {
  // Only the last letter of the mark differs from "XDBF", which is enough to refuse the data.
  const std::vector<std::uint8_t> not_xdbf = {'X', 'D', 'B', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Wrap(not_xdbf).is_valid());
  EXPECT_FALSE(Wrap({}).is_valid());
  auto bytes = XdbfBuilder().Achievements({{.id = 1}, {.id = 2}}).Strings(XLanguage::kEnglish, {{1, "abc"}}).Build();
  // Cut inside the string table: the achievement block stays whole, the strings are gone.
  auto cut = bytes;
  // The string block still claims its full length and now ends two bytes past the data, so it is
  // dropped whole and not read in part.
  cut.resize(cut.size() - 2);
  const auto data = Wrap(cut);
  ASSERT_TRUE(data.is_valid());
  EXPECT_EQ(data.GetAchievements().size(), 2u);
  EXPECT_EQ(data.GetStringTableEntry(XLanguage::kEnglish, 1), "");
  // A header whose tables cannot fit is not XDBF at all.
  auto huge = bytes;
  // 0xFF in the top byte of a big-endian table size makes it at least 4,278,190,080, far more than
  // these bytes can hold.
  huge[8] = 0xFF;
  EXPECT_FALSE(Wrap(huge).is_valid());
  // A table that claims more records than it holds gives the whole ones.
  auto short_table = XdbfBuilder().Entry(rex::system::util::kMetadata, rex::system::util::kXdbfIdAchievements,
                                         {'X', 'A', 'C', 'H', 0, 0, 0, 1, 0, 0, 0, 0, 0, 9})
                         .Build();
  // The block ends right after its count, which says 9; no whole record follows, so the list is
  // empty.
  EXPECT_TRUE(Wrap(short_table).GetAchievements().empty());
}

}  // namespace
