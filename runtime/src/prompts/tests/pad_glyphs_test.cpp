/*
 * Draws pad buttons into RGBA buffers and checks single pixels, whole buffers and the sheet of
 * pictures. Most tests draw the same button twice with one input changed, then look at where the
 * two results differ. The expected positions follow from the canvas size, so changing a size in a
 * test means working out its sample points again. The program loads no legend font, and the label
 * test counts on that.
 */
#include "prompts/pad_glyphs.h"

#include <gtest/gtest.h>

#include <array>

#include "artifacts.h"

namespace tolva::prompts {
namespace {

using Px = std::array<int, 4>;

// Pixels lie row by row, four bytes each: in a 32-wide picture (15, 15) starts at (15 * 32 + 15) *
// 4 = 1980. There is no range check, so x and y must lie inside the picture. The channels become
// int, which lets a failed comparison print numbers.
Px At(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// The limits leave room for slightly blended pixels. They are strict, so a red value of exactly
// 200, as in the DualSense cross colour (200, 206, 218), does not count as whitish.
bool Whitish(const Px& p) { return p[3] > 200 && p[0] > 200 && p[1] > 200 && p[2] > 200; }

TEST(PlayStationGlyph, ModelsDifferOnlyInTheFaceSymbolColour) {
  for (PadButton b : {PadButton::kA, PadButton::kB, PadButton::kX, PadButton::kY}) {
    const auto sense = DrawPlayStationGlyph(b, 32, 32, PsModel::kDualSense);
    const auto shock = DrawPlayStationGlyph(b, 32, 32, PsModel::kDualShock4);
    ASSERT_EQ(sense.size(), 32u * 32 * 4);
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const Px s = At(sense, 32, x, y), d = At(shock, 32, x, y);
        if (s == d) continue;
        ++differing;
        EXPECT_EQ(s[3], d[3]) << x << "," << y;  // same coverage, other colour
      }
    }
    // Without this minimum the loop would also pass for two identical pictures, as its alpha check
    // runs just on differing pixels.
    EXPECT_GT(differing, 20) << static_cast<int>(b);
  }
  // The cross's centre is wholly inside both strokes.
  EXPECT_EQ(At(DrawPlayStationGlyph(PadButton::kA, 32, 32, PsModel::kDualSense), 32, 15, 15),
            (Px{200, 206, 218, 255}));
  EXPECT_EQ(At(DrawPlayStationGlyph(PadButton::kA, 32, 32, PsModel::kDualShock4), 32, 15, 15),
            (Px{92, 170, 255, 255}));
  // Every other button looks the same for both models.
  for (int b = 4; b <= 20; ++b) {
    EXPECT_EQ(DrawPlayStationGlyph(PadButton(b), 26, 26, PsModel::kDualSense),
              DrawPlayStationGlyph(PadButton(b), 26, 26, PsModel::kDualShock4))
        << b;
  }
}

TEST(PlayStationGlyph, CircularShapesCentreOnTheCanvasWithTheSmallerSide) {
  // 40 x 24: radius 11.4 around (20, 12), so columns left of 8 stay clear.
  const auto face = DrawPlayStationGlyph(PadButton::kB, 40, 24, PsModel::kDualSense);
  // The disc spans x 8.6 to 31.4, so columns 7 and 33 lie outside it. Pixel (10, 12) has its
  // centre 9.5 left of the middle, well inside the radius.
  for (int y = 0; y < 24; ++y) {
    for (int x : {0, 4, 7, 33, 39}) EXPECT_EQ(At(face, 40, x, y)[3], 0) << x << "," << y;
  }
  EXPECT_EQ(At(face, 40, 20, 1)[3], 255);
  EXPECT_EQ(At(face, 40, 10, 12)[3], 255);
}

TEST(PlayStationGlyph, DpadLightsTheAskedArms) {
  // 26 x 26: reach a = 12.4, arm centres 7.7 from the middle.
  const int up_y = 13 - 8, side_x = 13 - 8;
  // The arm centre 13 - 7.7 = 5.3 falls in pixel 5, which is what up_y and side_x hold. The
  // opposite arm is sampled at the mirrored pixel, 25 - 5 = 20.
  const auto all = DrawPlayStationGlyph(PadButton::kDpadAll, 26, 26, PsModel::kDualSense);
  const auto up_down = DrawPlayStationGlyph(PadButton::kDpadUpDown, 26, 26, PsModel::kDualSense);
  const auto left_right = DrawPlayStationGlyph(PadButton::kDpadLeftRight, 26, 26, PsModel::kDualSense);
  const auto up = DrawPlayStationGlyph(PadButton::kDpadUp, 26, 26, PsModel::kDualSense);
  EXPECT_TRUE(Whitish(At(all, 26, 12, up_y)));
  EXPECT_TRUE(Whitish(At(all, 26, side_x, 12)));
  EXPECT_TRUE(Whitish(At(all, 26, 12, 25 - up_y)));
  EXPECT_TRUE(Whitish(At(up_down, 26, 12, up_y)));
  EXPECT_TRUE(Whitish(At(up_down, 26, 12, 25 - up_y)));
  EXPECT_FALSE(Whitish(At(up_down, 26, side_x, 12)));
  EXPECT_EQ(At(up_down, 26, side_x, 12)[3], 255);  // the unlit arm keeps its body
  EXPECT_TRUE(Whitish(At(left_right, 26, side_x, 12)));
  EXPECT_FALSE(Whitish(At(left_right, 26, 12, up_y)));
  EXPECT_TRUE(Whitish(At(up, 26, 12, up_y)));
  EXPECT_FALSE(Whitish(At(up, 26, 12, 25 - up_y)));
}

TEST(PlayStationGlyph, MenuButtonsShareThePillAndDifferInTheSymbol) {
  const auto start = DrawPlayStationGlyph(PadButton::kStart, 28, 26, PsModel::kDualSense);
  const auto back = DrawPlayStationGlyph(PadButton::kBack, 28, 26, PsModel::kDualSense);
  EXPECT_NE(start, back);
  int differing = 0;
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 28; ++x) {
      if (At(start, 28, x, y) == At(back, 28, x, y)) continue;
      ++differing;
      // A 7-wide symbol around x = 14 covers 10.5 to 17.5; the limits 9 and 18 leave about a pixel
      // at each side for soft edges.
      EXPECT_GE(x, 9) << y;  // the 7-wide symbol in the middle
      EXPECT_LE(x, 18) << y;
    }
  }
  EXPECT_GT(differing, 0);
}

TEST(PlayStationGlyph, PixelFontLabelsSitInTheTrigger) {
  // No legend font in this program: "L2" is the large pixel font at scale 1,
  // centred at y = 14.75 (rows 11 to 17, the shadow one further).
  const auto trigger = DrawPlayStationGlyph(PadButton::kLeftTrigger, 22, 26, PsModel::kDualSense);
  int white = 0;
  for (int y = 0; y < 26; ++y) {
    // Three columns at each side are left out, so the scan sees the label and not the edge of the
    // trigger.
    for (int x = 3; x < 19; ++x) {
      if (!Whitish(At(trigger, 22, x, y))) continue;
      ++white;
      EXPECT_GE(y, 10);
      EXPECT_LE(y, 18);
    }
  }
  EXPECT_GT(white, 15);
  EXPECT_NE(trigger, DrawPlayStationGlyph(PadButton::kRightTrigger, 22, 26, PsModel::kDualSense));
}

TEST(PlayStationGlyph, OutOfRangeButtonsAndEmptySizesDrawNothing) {
  // An unknown button still gives a buffer of the full size, 8 * 6 * 4 = 192 zero bytes, while a
  // zero width gives an empty one.
  EXPECT_EQ(DrawPlayStationGlyph(PadButton(21), 8, 6, PsModel::kDualSense), std::vector<std::uint8_t>(192, 0));
  EXPECT_EQ(DrawPlayStationGlyph(PadButton(255), 2, 2, PsModel::kDualShock4), std::vector<std::uint8_t>(16, 0));
  EXPECT_TRUE(DrawPlayStationGlyph(PadButton::kA, 0, 10, PsModel::kDualSense).empty());
  // Small face buttons keep a visible stroke.
  const auto tiny = DrawPlayStationGlyph(PadButton::kA, 8, 8, PsModel::kDualShock4);
  // Channel 2 is blue. The DualShock 4 cross is (92, 170, 255), so a high value near the centre
  // shows that the stroke survived the small size.
  EXPECT_GT(At(tiny, 8, 3, 3)[2], 200);
}

TEST(PlayStationGlyph, EveryButtonOnTheSheetHasItsOwnPicture) {
  std::vector<testing::SheetGlyph> sheet;
  for (int b = 0; b <= 20; ++b) {
    const int w = b >= 4 && b <= 9 ? 28 : 26;
    sheet.push_back({DrawPlayStationGlyph(PadButton(b), w, 26, PsModel::kDualShock4), w, 26, "DualShock 4 " + std::to_string(b)});
  }
  // The DualSense face buttons join the sheet because their symbol colour differs; the other
  // buttons would repeat the DualShock 4 pictures.
  for (int b = 0; b < 4; ++b) {
    sheet.push_back({DrawPlayStationGlyph(PadButton(b), 24, 24, PsModel::kDualSense), 24, 24, "DualSense " + std::to_string(b)});
  }
  testing::ExpectDrawnAndDistinct(sheet);
  testing::WriteSheet("pad_glyphs", sheet);
  EXPECT_EQ(DrawPlayStationGlyph(PadButton::kRightStickPress, 29, 26, PsModel::kDualSense),
            DrawPlayStationGlyph(PadButton::kRightStickPress, 29, 26, PsModel::kDualSense));
}

}  // namespace
}  // namespace tolva::prompts
