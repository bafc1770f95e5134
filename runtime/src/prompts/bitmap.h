#pragma once
// One-bit pixel art and the two built-in pixel fonts (3 x 5 and 5 x 7 cells),
// drawn onto a canvas magnified and smoothed.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "prompts/canvas.h"

namespace tolva::prompts {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // row-major, top row first, 1 set / 0 clear

  bool empty() const { return width == 0; }
  // False for every position outside the bitmap.
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

// '#' is a set pixel, anything else clear; short rows are clear to the right.
Bitmap BitmapFromRows(std::span<const std::string_view> rows);
Bitmap BitmapFromRows(std::initializer_list<std::string_view> rows);

// Character to glyph, built on first use.
const std::unordered_map<char, Bitmap>& SmallFont();
const std::unordered_map<char, Bitmap>& LargeFont();

// The whole text with one clear column between glyphs; empty when any
// character is missing from the font.
Bitmap TextBitmap(std::string_view text, bool small_font);
// The largest whole magnification of at least 2 that fits, else 1.
int FitScale(const Bitmap& bitmap, int max_w, int max_h);
// Centred on (cx, cy); bold thickens strokes; a shadow is drawn one pixel
// right and down first.
void DrawBitmap(Canvas& canvas, const Bitmap& bitmap, float cx, float cy, int scale, const ColorFn& color,
                bool bold, const Rgb* shadow);

}  // namespace tolva::prompts
