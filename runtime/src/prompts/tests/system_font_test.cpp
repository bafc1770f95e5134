// The glyphs with a real outline font of the machine, when it has one: the
// legend layout on curves and kerning, and sheets for eyes.
#include <gtest/gtest.h>

#include <filesystem>

#include "artifacts.h"
#include "prompts/legend_font.h"
#include "prompts/pad_glyphs.h"
#include "prompts/pc_glyphs.h"

namespace tolva::prompts {
namespace {

// Runs the legend text measuring and the glyph drawing against an installed outline font, through
// one fixture that loads it before each test. Where the font file is absent the tests are skipped;
// where it exists but won't load they fail. One test checks sizes in pixels, the other draws a
// mixed sheet and compares its pictures.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class SystemFont : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, so neither the load below nor the test body runs.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " is not installed";
    ASSERT_TRUE(LoadLegendFont(kFont));
  }
};

TEST_F(SystemFont, CapBandOfCommonLetters) {
  const Coverage h = TextCoverage("H", 19.5f);
  // The size asked for is the height of a capital: 19.5 takes 20 whole rows, while 39.0 below
  // takes exactly 39.
  EXPECT_EQ(h.cap_rows, 20);
  EXPECT_EQ(h.cap_top, 0);
  EXPECT_EQ(h.height, 20);
  const Coverage q = TextCoverage("Q", 19.5f);
  EXPECT_EQ(q.cap_top, 0);
  // The tail of Q hangs below the baseline, so the height exceeds the cap rows while the top stays
  // at 0.
  EXPECT_GT(q.height, 20);
  const Coverage twice = TextCoverage("H", 39.0f);
  // Widths are whole pixels too, so doubling the size may miss twice the width by a pixel or two.
  EXPECT_NEAR(twice.width, 2 * h.width, 2);
  EXPECT_EQ(twice.height, 39);
  // Kerning pulls "AV" closer than the two letters' own widths.
  EXPECT_LT(TextCoverage("AV", 12).width, TextCoverage("A", 12).width + TextCoverage("V", 12).width);
}

TEST_F(SystemFont, EveryKeyAndButtonOnTheSheetHasItsOwnPicture) {
  std::vector<testing::SheetGlyph> sheet;
  for (const char* k : {"W", "Q", "F12", "Esc", "Numpad7", "Ctrl", "PageDown", "semicolon"}) {
    sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kSingle, {k}}, 28, 26), 28, 26, k});
  }
  sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kCross, {"W", "A", "S", "D"}}, 36, 30), 36, 30, "WASD"});
  sheet.push_back({DrawPcGlyph(PcPrompt{PcPrompt::Layout::kPair, {"Q", "E"}}, 48, 26), 48, 26, "Q E"});
  for (PadButton b : {PadButton::kLeftTrigger, PadButton::kRightTrigger, PadButton::kLeftShoulder,
                      PadButton::kRightShoulder, PadButton::kLeftStick, PadButton::kRightStickPress}) {
    sheet.push_back({DrawPlayStationGlyph(b, 28, 26, PsModel::kDualSense), 28, 26, "pad " + std::to_string(int(b))});
  }
  testing::ExpectDrawnAndDistinct(sheet);
  testing::WriteSheet("glyphs_with_system_font", sheet);
}

}  // namespace
}  // namespace tolva::prompts
