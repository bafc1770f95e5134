/*
 * Pins down how key names become pixels, from rows of text to bitmaps, fonts, joined words and
 * finally paint on a canvas. The early tests compare bitmaps as text through Rows, while the
 * DrawBitmap tests read the canvas, where channel 3 is the coverage and channels 0 to 2 are the
 * colour. Coverage comes in sixteenths, so the expected alphas are exact fractions and not
 * tolerances.
 */
#include "prompts/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tolva::prompts {
namespace {

// Turns a bitmap back into text, so that a failed comparison prints the picture. A bitmap of
// height 0 gives an empty list.
std::vector<std::string> Rows(const Bitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.height; ++y) {
    std::string row;
    for (int x = 0; x < b.width; ++x) row += b.at(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

const ColorFn kWhite = [](float, float) { return Rgb{255, 255, 255}; };

// The longest row sets the width, and a character other than '#' is clear, as the 'x' shows.
// Reading outside the bitmap answers false, and rows without any column count as empty.
TEST(BitmapFromRows, PadsShortRowsAndSetsOnlyHashes) {
  const Bitmap b = BitmapFromRows({"x#x", "#", ""});
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 3);
  EXPECT_EQ(Rows(b), (std::vector<std::string>{".#.", "#..", "..."}));
  EXPECT_FALSE(b.at(-1, 0));
  EXPECT_FALSE(b.at(3, 0));
  EXPECT_FALSE(b.at(1, 3));
  EXPECT_TRUE(BitmapFromRows({}).empty());
  EXPECT_TRUE(BitmapFromRows({"", ""}).empty());
}

TEST(PixelFonts, CoverTheirCharactersInFixedCells) {
  const std::string small = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789`-+=*/.,;'[]\\?^v<>_";
  const std::string large = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789`-+=,.;/\\[]'*?";
  // Equal sizes together with the lookups below prove that each font holds exactly these
  // characters, because neither string repeats one.
  EXPECT_EQ(SmallFont().size(), small.size());
  EXPECT_EQ(LargeFont().size(), large.size());
  for (char c : small) {
    ASSERT_TRUE(SmallFont().contains(c)) << c;
    EXPECT_EQ(SmallFont().at(c).width, 3) << c;
    EXPECT_EQ(SmallFont().at(c).height, 5) << c;
  }
  for (char c : large) {
    ASSERT_TRUE(LargeFont().contains(c)) << c;
    EXPECT_EQ(LargeFont().at(c).width, 5) << c;
    EXPECT_EQ(LargeFont().at(c).height, 7) << c;
  }
  EXPECT_EQ(Rows(LargeFont().at('Q')),
            (std::vector<std::string>{".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}));
  EXPECT_EQ(Rows(SmallFont().at('_')), (std::vector<std::string>{"...", "...", "...", "#.#", "###"}));
}

TEST(PixelFonts, FirstUseFromManyThreadsBuildsOneTable) {
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so the vector needs no lock. Equal addresses mean that all
  // of them got the same table.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &LargeFont(); });
  for (auto& t : threads) t.join();
  for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}

// Two small glyphs take 3 + 1 + 3 = 7 columns. One character the font lacks, such as 'b' or a
// space, empties the whole result instead of leaving a gap; '^' exists only in the small font.
TEST(TextBitmap, JoinsGlyphsWithOneClearColumn) {
  struct Case {
    std::string text;
    bool small;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"A", true, {".#.", "#.#", "###", "#.#", "#.#"}},
      {"AB", true, {".#..##.", "#.#.#.#", "###.##.", "#.#.#.#", "#.#.##."}},
      {"^", true, {"...", ".#.", "###", "...", "..."}},
      {"^", false, {}},
      {"Ab", true, {}},
      {"Ab", false, {}},
      {"A B", true, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    const Bitmap b = TextBitmap(c.text, c.small);
    EXPECT_EQ(Rows(b), c.want) << c.text;
    if (c.want.empty()) {
      EXPECT_TRUE(b.empty()) << c.text;
      EXPECT_EQ(b.height, 0) << c.text;
    }
  }
  // Three large glyphs and two gaps: 3 x 5 + 2 = 17.
  EXPECT_EQ(TextBitmap("F12", false).width, 17);
}

TEST(FitScale, LargestWholeFactorOfAtLeastTwoElseOne) {
  const Bitmap a = TextBitmap("A", true);  // 3 x 5
  struct Case {
    int max_w, max_h, want;
  };
  // In 20 x 20 the width allows 6 and the height 4, so 4 wins. A box of 2 x 2 is too small even
  // for the plain glyph, yet the factor stays 1.
  for (const Case& c : {Case{20, 20, 4}, {5, 5, 1}, {2, 2, 1}, {6, 10, 2}, {100, 12, 2}}) {
    EXPECT_EQ(FitScale(a, c.max_w, c.max_h), c.want) << c.max_w << "x" << c.max_h;
  }
  EXPECT_EQ(FitScale(Bitmap{}, 0, 0), 1);
}

// 0.75 is twelve of a pixel's sixteen samples; the neighbours get none.
TEST(DrawBitmap, OnePixelAtScaleOneCoversThreeQuarters) {
  const Bitmap dot = BitmapFromRows({"#"});
  Canvas canvas(5, 5);
  DrawBitmap(canvas, dot, 2.5f, 2.5f, 1, kWhite, false, nullptr);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_FLOAT_EQ(canvas.at(x, y)[3], x == 2 && y == 2 ? 0.75f : 0.0f) << x << "," << y;
    }
  }
}

TEST(DrawBitmap, BoldThickensAndShiftsLeftByHalfAPixel) {
  const Bitmap dot = BitmapFromRows({"#"});
  Canvas canvas(5, 5);
  DrawBitmap(canvas, dot, 2.0f + 0.5f, 2.5f, 1, kWhite, true, nullptr);
  // With bold the left edge is round(2.5 - 1) = 2 (the same column here).
  EXPECT_FLOAT_EQ(canvas.at(2, 2)[3], 1.0f);
  // Bold spills two of sixteen samples into each side neighbour and none into the diagonal ones.
  for (auto [x, y] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}}) {
    EXPECT_FLOAT_EQ(canvas.at(x, y)[3], 0.125f) << x << "," << y;
  }
  EXPECT_FLOAT_EQ(canvas.at(1, 1)[3], 0.0f);

  // A centre on a column border makes the shift visible, which the rounding above hides.
  Canvas plain(6, 3), bold(6, 3);
  DrawBitmap(plain, dot, 3.0f, 1.5f, 1, kWhite, false, nullptr);
  DrawBitmap(bold, dot, 3.0f, 1.5f, 1, kWhite, true, nullptr);
  EXPECT_FLOAT_EQ(plain.at(3, 1)[3], 0.75f);  // round(2.5) = 3
  EXPECT_FLOAT_EQ(bold.at(2, 1)[3], 1.0f);    // round(2.0) = 2: one column further left
  EXPECT_FLOAT_EQ(bold.at(3, 1)[3], 0.125f);
}

TEST(DrawBitmap, MagnifiesAndDrawsTheShadowUnderneath) {
  const Bitmap bar = BitmapFromRows({"##"});
  const Rgb ink{10, 20, 30};
  Canvas canvas(12, 8);
  DrawBitmap(canvas, bar, 6.0f, 4.0f, 3, kWhite, false, &ink);
  // x0 = 3, y0 = round(2.5) = 3: the bar covers columns 3-8, rows 3-5.
  EXPECT_FLOAT_EQ(canvas.at(5, 4)[3], 1.0f);
  // Pure white here means that the bar was painted over its shadow, not under it.
  EXPECT_FLOAT_EQ(canvas.at(5, 4)[0], 255.0f);
  // Right of and below the bar only the shadow shows.
  EXPECT_GT(canvas.at(9, 4)[3], 0.0f);
  EXPECT_FLOAT_EQ(canvas.at(9, 4)[0], 10.0f);
  EXPECT_GT(canvas.at(5, 6)[3], 0.0f);
  EXPECT_FLOAT_EQ(canvas.at(5, 6)[2], 30.0f);
  // The shadow reaches neither left of the bar nor above it.
  EXPECT_FLOAT_EQ(canvas.at(2, 4)[3], 0.0f);
  EXPECT_FLOAT_EQ(canvas.at(5, 2)[3], 0.0f);

  // Without pixels there is no shadow either: all 4 x 4 x 4 bytes stay 0.
  Canvas none(4, 4);
  DrawBitmap(none, Bitmap{}, 2, 2, 1, kWhite, true, &ink);
  EXPECT_EQ(none.ToRgba8(), std::vector<std::uint8_t>(64, 0));
}

}  // namespace
}  // namespace tolva::prompts
