/*
 * Draws keyboard and mouse prompts and checks them mostly by comparing whole RGBA buffers. Equal
 * bytes show that two key names share a face or that missing keys are filled in, and unequal bytes
 * show that two requests can be told apart. Glyph and Single build the requests, while Alpha,
 * RowEmpty and Columns look at parts of the result. Where a position is checked, it belongs to the
 * canvas size used in that test.
 */
#include "prompts/pc_glyphs.h"

#include <gtest/gtest.h>

#include <array>

#include "artifacts.h"

namespace tolva::prompts {
namespace {

using Layout = PcPrompt::Layout;

// The keys are taken by value and moved into the prompt, so callers can pass a braced list. The
// default canvas is 26 x 26.
std::vector<std::uint8_t> Glyph(Layout layout, std::vector<std::string> keys, int w = 26, int h = 26) {
  return DrawPcGlyph(PcPrompt{layout, std::move(keys)}, w, h);
}

std::vector<std::uint8_t> Single(const std::string& key, int w = 26, int h = 26) {
  return Glyph(Layout::kSingle, {key}, w, h);
}

int Alpha(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

// A row counts as empty when its alpha is zero throughout; colour bytes under zero alpha do not
// matter.
bool RowEmpty(const std::vector<std::uint8_t>& rgba, int width, int y) {
  for (int x = 0; x < width; ++x) {
    if (Alpha(rgba, width, x, y) != 0) return false;
  }
  return true;
}

// The columns [x0, x0 + w) of a glyph as a glyph of their own.
std::vector<std::uint8_t> Columns(const std::vector<std::uint8_t>& rgba, int width, int height, int x0, int w) {
  // The caller must keep x0 + w within the width, or the copy would run into the next row. For
  // width 49 and x0 = 25, row 1 starts at byte (49 + 25) * 4 = 296.
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const auto row = rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + x0) * 4;
    out.insert(out.end(), row, row + w * 4);
  }
  return out;
}

TEST(PrimaryKeyName, KeepsTheFirstAlternativeWithoutModifiers) {
  // For "Ctrl + W, Up" the part before the comma is "Ctrl + W", and dropping the modifier leaves
  // "W". A plus with nothing after it stays, as in "Shift+". An empty first alternative gives an
  // empty name even if a second one follows, as in ",W".
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl + W, Up", "W"}, {" Shift+ ", "Shift+"}, {"+", "+"}, {",W", ""}, {"", ""},
      {"   ", ""},           {"A,LMB", "A"},         {"Alt+ ", "Alt+"},  {"Ctrl+Shift+F5", "F5"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(PrimaryKeyName(in), want) << '"' << in << '"';
}

TEST(PcGlyph, KeyNamesMeetInOneFace) {
  // Names that show the same face draw the same bytes.
  const std::vector<std::vector<std::string>> same = {
      {"w", "W"},
      {"f", "F"},
      {"Esc", "=", "?", "", "F1x", "a+"},
      {"LMB", "lmb"},
      {"xbutton2", "mb5", "Mouse5"},
      {"xbutton1", "MB4", "mouse4"},
      {"mmb", "MiddleMouse"},
      {"Return", "enter", "ENTER"},
      {"control", "Ctrl"},
      {"f12", "F12"},
  };
  for (const auto& names : same) {
    // Comparing with the first name of the row is enough, since byte equality carries over to the
    // others. The row starting with "Esc" holds names that draw the same face as "?".
    for (const std::string& n : names) EXPECT_EQ(Single(n), Single(names[0])) << n << " vs " << names[0];
  }
  // ...and others do not.
  const std::pair<const char*, const char*> apart[] = {
      {"Numpad7", "7"},   {"NumpadEnter", "Enter"}, {"numpad", "?"},   {"Numpadplus", "plus"},
      {"F12", "F1"},      {"escape", "Esc"},        {"LMB", "RMB"},    {"WheelUp", "WheelDown"},
      {"Shift", "CapsLock"}, {"Up", "Down"},
  };
  for (auto [a, b] : apart) EXPECT_NE(Single(a), Single(b)) << a << " vs " << b;
}

TEST(PcGlyph, WideKeysAreFlatter) {
  // 26 high: a wide key is 18.2 high from 3.9, a narrow one 20.8 from 2.6.
  const auto space = Single("Space");
  const auto w = Single("W");
  // The wide key ends at 3.9 + 18.2 = 22.1, so rows 1 and 24 stay clear of it. The narrow one ends
  // at 23.4 and its drawing reaches a little past the cap, into both of these rows.
  EXPECT_TRUE(RowEmpty(space, 26, 1));
  EXPECT_TRUE(RowEmpty(space, 26, 24));
  EXPECT_FALSE(RowEmpty(w, 26, 1));
  EXPECT_FALSE(RowEmpty(w, 26, 24));
  EXPECT_TRUE(RowEmpty(w, 26, 0));
}

TEST(PcGlyph, PairOfSymbolKeysIsTwoHalfGlyphs) {
  for (int width : {48, 49}) {
    const auto pair = Glyph(Layout::kPair, {"Up", "Down"}, width, 26);
    const int half = width / 2;
    // At width 49 each half is 24 wide, the right one starts at column 25, and column 24 between
    // them stays transparent. At width 48 the halves touch.
    EXPECT_EQ(Columns(pair, width, 26, 0, half), Single("Up", half, 26)) << width;
    EXPECT_EQ(Columns(pair, width, 26, width - half, half), Single("Down", half, 26)) << width;
    if (width % 2 == 1) {
      for (int y = 0; y < 26; ++y) EXPECT_EQ(Alpha(pair, width, half, y), 0) << y;
    }
  }
  // Two letters share one cap with a slash.
  const auto qe = Glyph(Layout::kPair, {"Q", "E"}, 48, 26);
  EXPECT_NE(Columns(qe, 48, 26, 0, 24), Single("Q", 24, 26));
  // A missing second key is drawn as "?", not left out.
  EXPECT_EQ(Glyph(Layout::kPair, {"Q"}, 48, 26), Glyph(Layout::kPair, {"Q", "?"}, 48, 26));
}

TEST(PcGlyph, CrossIsCompactForLettersAndAGridOtherwise) {
  const auto wasd = Glyph(Layout::kCross, {"W", "A", "S", "D"}, 36, 30);
  const auto arrows = Glyph(Layout::kCross, {"Up", "Left", "Down", "Right"}, 36, 30);
  // One key that is no letter is enough to switch the cross to the grid.
  const auto with_mouse = Glyph(Layout::kCross, {"W", "A", "S", "LMB"}, 36, 30);
  EXPECT_NE(wasd, arrows);
  EXPECT_NE(wasd, with_mouse);
  // The grid leaves the top corners free (only the up key sits in the top row).
  for (const auto& grid : {arrows, with_mouse}) {
    EXPECT_EQ(Alpha(grid, 36, 3, 6), 0);
    EXPECT_EQ(Alpha(grid, 36, 32, 6), 0);
    EXPECT_GT(Alpha(grid, 36, 18, 6), 0);
  }
  // The compact form's lower key spans the whole width.
  EXPECT_GT(Alpha(wasd, 36, 1, 22), 0);
  EXPECT_GT(Alpha(wasd, 36, 34, 22), 0);
  // Keys missing from a cross are filled up with "?", as in a pair.
  EXPECT_EQ(Glyph(Layout::kCross, {"W"}, 36, 30), Glyph(Layout::kCross, {"W", "?", "?", "?"}, 36, 30));
}

TEST(PcGlyph, MouseGlyphs) {
  const auto look = Glyph(Layout::kMouseLook, {});
  EXPECT_NE(look, Single("?"));
  EXPECT_NE(look, Single("MMB"));
  EXPECT_NE(Single("LMB"), Single("MMB"));
  EXPECT_NE(Single("MB4"), Single("MB5"));
  // The mouse-look layout ignores any keys passed along with it.
  EXPECT_EQ(Glyph(Layout::kMouseLook, {"W"}), look);
}

TEST(PcGlyph, SameRequestSameBytesAndEmptySizes) {
  for (const PcPrompt& p : {PcPrompt{Layout::kSingle, {"F5"}}, PcPrompt{Layout::kCross, {"W", "A", "S", "D"}},
                            PcPrompt{Layout::kPair, {"Q", "E"}}, PcPrompt{Layout::kMouseLook, {}}}) {
    EXPECT_EQ(DrawPcGlyph(p, 30, 26), DrawPcGlyph(p, 30, 26));
    EXPECT_TRUE(DrawPcGlyph(p, 0, 26).empty());
  }
  // A layout value outside the enumeration gives a transparent picture of the asked size, 4 * 4 *
  // 4 = 64 zero bytes.
  EXPECT_EQ(DrawPcGlyph(PcPrompt{Layout(9), {"W"}}, 4, 4), std::vector<std::uint8_t>(64, 0));
}

TEST(PcGlyph, EveryKeyOnTheSheetHasItsOwnPicture) {
  // The sheet mixes sizes and layouts, so each picture is stored with its own width and height.
  std::vector<testing::SheetGlyph> sheet;
  for (const char* k : {"W", "F12", "Space", "Return", "Esc", "Shift", "Tab", "Numpad7", "NumpadEnter", "Ctrl",
                        "Up", "LMB", "RMB", "MMB", "WheelUp", "MB4", "MB5", "pagedown", "semicolon"}) {
    sheet.push_back({Single(k, 28, 26), 28, 26, k});
  }
  sheet.push_back({Glyph(Layout::kMouseLook, {}, 26, 26), 26, 26, "mouse look"});
  sheet.push_back({Glyph(Layout::kCross, {"W", "A", "S", "D"}, 36, 30), 36, 30, "WASD"});
  sheet.push_back({Glyph(Layout::kCross, {"Up", "Left", "Down", "Right"}, 36, 30), 36, 30, "arrows"});
  sheet.push_back({Glyph(Layout::kPair, {"Q", "E"}, 48, 26), 48, 26, "Q E"});
  sheet.push_back({Glyph(Layout::kPair, {"Up", "Down"}, 48, 26), 48, 26, "Up Down"});
  testing::ExpectDrawnAndDistinct(sheet);
  testing::WriteSheet("pc_glyphs", sheet);
}

}  // namespace
}  // namespace tolva::prompts
