// The glyphs again with the legend font loaded for the whole program.
#include <gtest/gtest.h>

#include "artifacts.h"
#include "font_files.h"
#include "prompts/legend_font.h"
#include "prompts/pad_glyphs.h"
#include "prompts/pc_glyphs.h"

namespace tolva::prompts {
namespace {

// GoogleTest runs SetUp of a registered environment before the first test, so the pictures below
// are drawn with the outline font rather than the pixel font.
class WithFont : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(LoadLegendFont(testing::LegendFontPath())); }
};
// Initialising this pointer is what registers the environment, ahead of the test run. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto* const kFont = ::testing::AddGlobalTestEnvironment(new WithFont);

TEST(GlyphsWithFont, LegendsUseTheOutlineFont) {
  ASSERT_TRUE(HasLegendFont());
  // The test font draws "H" as a plain box: the legend is a solid block.
  const auto h = DrawPcGlyph(PcPrompt{PcPrompt::Layout::kSingle, {"H"}}, 26, 26);
  EXPECT_EQ(h, DrawPcGlyph(PcPrompt{PcPrompt::Layout::kSingle, {"h"}}, 26, 26));
  // Byte offset of pixel (13, 13) in a 26-wide RGBA picture: (13 * 26 + 13) * 4 = 1404, which puts
  // its alpha at byte 1407.
  const std::size_t centre = (13u * 26 + 13) * 4;
  EXPECT_EQ(h[centre + 3], 255);
  EXPECT_GT(h[centre + 0], 250);  // the amber gradient's light end
  EXPECT_EQ(DrawPcGlyph(PcPrompt{PcPrompt::Layout::kCross, {"W", "A", "S", "D"}}, 36, 30),
            DrawPcGlyph(PcPrompt{PcPrompt::Layout::kCross, {"w", "a", "s", "d"}}, 36, 30));
}

TEST(GlyphsWithFont, EveryKeyAndButtonOnTheSheetHasItsOwnPicture) {
  std::vector<testing::SheetGlyph> sheet;
  for (const char* k : {"H", "Q", "F12", "Esc", "Numpad7"}) {
    sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kSingle, {k}}, 28, 26), 28, 26, k});
  }
  sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kCross, {"W", "A", "S", "D"}}, 36, 30), 36, 30, "WASD"});
  sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kPair, {"Q", "E"}}, 48, 26), 48, 26, "Q E"});
  // The pad pictures go on the same sheet as the keys, so they are compared with the key pictures
  // and not just with one another.
  for (PadButton b : {PadButton::kLeftTrigger, PadButton::kRightShoulder, PadButton::kLeftStick}) {
    sheet.push_back({DrawPlayStationGlyph(b, 28, 26, PsModel::kDualSense), 28, 26, "pad " + std::to_string(int(b))});
  }
  testing::ExpectDrawnAndDistinct(sheet);
  testing::WriteSheet("glyphs_with_font", sheet);
}

}  // namespace
}  // namespace tolva::prompts
