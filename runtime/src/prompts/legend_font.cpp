/*
 * Holds one parsed outline font for the process and turns short strings into alpha masks that are
 * then blended onto a canvas. LoadLegendFont has to succeed first; until then TextCoverage returns
 * an empty result. A mutex guards only the font pointer, since the font behind it is not changed
 * once published. TextCoverage measures all glyphs before it draws them, and DrawCoverage colours
 * the mask.
 */
#include "prompts/legend_font.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include <stb/stb_truetype.h>

namespace tolva::prompts {
namespace {

struct LegendFont {
  std::vector<unsigned char> data;  // the parsed font points into it
  stbtt_fontinfo info{};
  // Height of the letter H above the baseline in font units; text is scaled by it.
  float cap_units = 0.0f;
};

struct Placed {
  int codepoint = 0;
  // Unrounded pen position; the box below is relative to its whole part.
  float x = 0.0f;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::mutex g_font_mutex;
const LegendFont* g_font = nullptr;  // set once, never freed

const LegendFont* CurrentFont() {
  std::lock_guard lock(g_font_mutex);
  return g_font;
}

}  // namespace

bool LoadLegendFont(const std::string& path) {
  std::lock_guard lock(g_font_mutex);
  if (g_font != nullptr) return true;
  // Only a plain file is read: the stream throws on reading a folder.
  std::error_code kind;
  if (!std::filesystem::is_regular_file(path, kind)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  auto font = std::make_unique<LegendFont>();
  font->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (font->data.empty()) return false;
  const int offset = stbtt_GetFontOffsetForIndex(font->data.data(), 0);
  if (offset < 0 || stbtt_InitFont(&font->info, font->data.data(), offset) == 0) return false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // A font without Latin letters (a CJK fallback) would draw every legend
  // as its missing-glyph box: the pixel fonts read better.
  const int h = stbtt_FindGlyphIndex(&font->info, 'H');
  // The box top becomes a divisor in TextCoverage, so zero or less is refused.
  if (h == 0 || stbtt_GetGlyphBox(&font->info, h, &x0, &y0, &x1, &y1) == 0 || y1 <= 0) return false;
  font->cap_units = static_cast<float>(y1);
  // Published only after every check has passed; on an earlier return the unique_ptr frees the
  // font and a later call may try another path.
  g_font = font.release();
  return true;
}

bool HasLegendFont() { return CurrentFont() != nullptr; }

Coverage TextCoverage(std::string_view text, float cap_height) {
  const LegendFont* font = CurrentFont();
  // The height test is negated so that NaN is refused too.
  if (font == nullptr || text.empty() || !(cap_height > 0.0f)) return {};
  const stbtt_fontinfo* info = &font->info;
  const float scale = cap_height / font->cap_units;

  // Starting values meant to lie beyond real glyph boxes: if nothing visible is met, the width
  // comes out negative and the result is empty.
  int min_x = 1048576, min_y = 1048576, max_x = -1048576, max_y = -1048576;
  float pen = 0.0f;
  std::vector<Placed> placed;
  placed.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int code = static_cast<unsigned char>(text[i]);
    const int glyph = stbtt_FindGlyphIndex(info, code);
    // The whole part of the pen places the bitmap and the rest goes to the rasteriser: 7.25 gives
    // column 7 and a shift of 0.25. The drawing pass must split it the same way or the boxes would
    // not match.
    const float base = std::floor(pen);
    const float shift = pen - base;
    Placed p{code, pen};
    stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, shift, 0.0f, &p.x0, &p.y0, &p.x1, &p.y1);
    if (p.x1 > p.x0) {
      min_x = std::min(min_x, p.x0 + static_cast<int>(base));
      max_x = std::max(max_x, p.x1 + static_cast<int>(base));
      min_y = std::min(min_y, p.y0);
      max_y = std::max(max_y, p.y1);
    }
    placed.push_back(p);
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance, &lsb);
    pen += static_cast<float>(advance) * scale;
    if (i + 1 < text.size()) {
      const int next = stbtt_FindGlyphIndex(info, static_cast<unsigned char>(text[i + 1]));
      pen += static_cast<float>(stbtt_GetGlyphKernAdvance(info, glyph, next)) * scale;
    }
  }

  Coverage out;
  const int width = max_x - min_x;
  if (width <= 0) return {};
  const int cap = static_cast<int>(std::ceil(cap_height));
  // Rows count down from the baseline at 0. With a cap of 12 and ink from -13 to 3, top_row is
  // -13, the height 16 and cap_top 1.
  const int top_row = std::min(min_y, -cap);
  out.width = width;
  out.height = std::max(max_y, 0) - top_row;
  out.cap_top = -cap - top_row;
  out.cap_rows = cap;
  out.alpha.assign(static_cast<std::size_t>(out.width) * out.height, 0.0f);

  std::vector<unsigned char> bitmap;
  for (const Placed& p : placed) {
    const int w = p.x1 - p.x0;
    const int h = p.y1 - p.y0;
    if (w <= 0 || h <= 0) continue;
    const float base = std::floor(p.x);
    bitmap.assign(static_cast<std::size_t>(w) * h, 0);
    const int glyph = stbtt_FindGlyphIndex(info, p.codepoint);
    stbtt_MakeGlyphBitmapSubpixel(info, bitmap.data(), w, h, w, scale, scale, p.x - base, 0.0f, glyph);
    for (int j = 0; j < h; ++j) {
      const int row = p.y0 - top_row + j;
      if (row < 0 || row >= out.height) continue;
      for (int i = 0; i < w; ++i) {
        const int col = p.x0 - min_x + static_cast<int>(base) + i;
        if (col < 0 || col >= out.width) continue;
        float& a = out.alpha[static_cast<std::size_t>(row) * out.width + col];
        // Neighbouring boxes may overlap, so coverage adds up and stops at 1.
        a = std::min(1.0f, a + static_cast<float>(bitmap[static_cast<std::size_t>(j) * w + i]) / 255.0f);
      }
    }
  }
  return out;
}

void DrawCoverage(Canvas& canvas, const Coverage& coverage, int x, int y, const ColorFn& color) {
  for (int j = 0; j < coverage.height; ++j) {
    for (int i = 0; i < coverage.width; ++i) {
      const float a = coverage.alpha[static_cast<std::size_t>(j) * coverage.width + i];
      if (!(a > 0.0f)) continue;
      canvas.Blend(x + i, y + j, color(static_cast<float>(x + i) + 0.5f, static_cast<float>(y + j) + 0.5f), a);
    }
  }
}

}  // namespace tolva::prompts
