#include "prompts/legend_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "font_files.h"

namespace tolva::prompts {
namespace {

// The font files go when the program ends; the loaded font stays in memory.
class RemoveFontFolder : public ::testing::Environment {
 public:
  void TearDown() override { std::filesystem::remove_all(testing::TestFolder()); }
};
const auto* const kCleanUp = ::testing::AddGlobalTestEnvironment(new RemoveFontFolder);

class LegendFontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadLegendFont(testing::LegendFontPath())); }
};

float At(const Coverage& c, int x, int y) { return c.alpha[static_cast<std::size_t>(y) * c.width + x]; }

TEST_F(LegendFontTest, NothingToDrawGivesAnAllZeroCoverage) {
  for (const Coverage& c : {TextCoverage("", 12), TextCoverage("H", 0), TextCoverage("H", -3),
                            TextCoverage("   ", 12)}) {
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.height, 0);
    EXPECT_EQ(c.cap_top, 0);
    EXPECT_EQ(c.cap_rows, 0);
    EXPECT_TRUE(c.alpha.empty());
  }
}

TEST_F(LegendFontTest, CapBandSitsAtTheCapLineAboveTheBaseline) {
  struct Case {
    const char* text;
    float cap;
    int width, height, cap_top, cap_rows;
  };
  // Scale 19.5 / 700: H spans x 2.79-13.93 and y -19.5-0.
  const Case cases[] = {
      {"H", 19.5f, 12, 20, 0, 20},
      {"Q", 19.5f, 12, 26, 0, 20},   // the descender adds 6 rows below
      {"H,", 19.5f, 22, 25, 0, 20},  // a comma: 5 rows below
      {"^", 19.5f, 12, 26, 6, 20},   // taller than the cap: 6 rows above
      {"H^Q", 19.5f, 46, 32, 6, 20},
      {"H", 39.0f, 23, 39, 0, 39},
  };
  for (const Case& c : cases) {
    const Coverage cov = TextCoverage(c.text, c.cap);
    EXPECT_EQ(cov.width, c.width) << c.text;
    EXPECT_EQ(cov.height, c.height) << c.text;
    EXPECT_EQ(cov.cap_top, c.cap_top) << c.text;
    EXPECT_EQ(cov.cap_rows, c.cap_rows) << c.text;
    EXPECT_EQ(cov.alpha.size(), static_cast<std::size_t>(cov.width * cov.height)) << c.text;
  }
}

TEST_F(LegendFontTest, RasterisesWithFractionalEdges) {
  const Coverage h = TextCoverage("H", 19.5f);
  // Column 0 is the glyph's pixel 2, which its left edge at 2.79 covers 21%.
  EXPECT_NEAR(At(h, 0, 10), 0.21f, 0.02f);
  EXPECT_FLOAT_EQ(At(h, 5, 10), 1.0f);
  EXPECT_NEAR(At(h, 11, 10), 0.93f, 0.02f);
  // The top row is half covered (the cap line at -19.5).
  EXPECT_NEAR(At(h, 5, 0), 0.5f, 0.02f);
  const float total = std::accumulate(h.alpha.begin(), h.alpha.end(), 0.0f);
  EXPECT_NEAR(total, (13.93f - 2.79f) * 19.5f, 1.0f);
  // A character outside the font's map draws its glyph 0.
  EXPECT_EQ(TextCoverage("z", 19.5f).width, 10);
}

TEST_F(LegendFontTest, KerningMovesGlyphsTogetherAndOverlapsAddUpToOne) {
  const Coverage alone = TextCoverage("A", 7.35f);
  const Coverage kerned = TextCoverage("AV", 7.35f);
  const Coverage apart = TextCoverage("AH", 7.35f);
  // A spans 0-6.3; V starts 3.15 later (advance 6.3, kerning -3.15).
  EXPECT_EQ(alone.width, 7);
  EXPECT_EQ(kerned.width, 10);
  EXPECT_GT(apart.width, 11);
  EXPECT_NEAR(At(alone, 6, 3), 0.3f, 0.02f);
  EXPECT_FLOAT_EQ(At(kerned, 6, 3), 1.0f);
  for (float a : kerned.alpha) EXPECT_LE(a, 1.0f);
}

TEST_F(LegendFontTest, DrawCoverageBlendsVisiblePixelsOnly) {
  const Coverage h = TextCoverage("H", 19.5f);
  int calls = 0;
  const ColorFn red = [&](float, float) {
    ++calls;
    return Rgb{255, 0, 0};
  };
  Canvas canvas(8, 8);
  DrawCoverage(canvas, h, -4, -15, red);
  const int nonzero = static_cast<int>(std::count_if(h.alpha.begin(), h.alpha.end(), [](float a) { return a > 0; }));
  EXPECT_EQ(calls, nonzero);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int cx = x + 4, cy = y + 15;
      const float want = cx < h.width && cy < h.height ? At(h, cx, cy) : 0.0f;
      EXPECT_FLOAT_EQ(canvas.at(x, y)[3], want) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tolva::prompts
