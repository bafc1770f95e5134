/*
 * Draws spaced text, symbols that stand in for letters, and a few geometric ornaments. GlyphOf
 * turns a character into a symbol number and DrawVastreliano strokes that symbol from kGlyphs;
 * DrawCipherText combines the two to mix readable letters with symbols. Its random-looking choices
 * are computed with Mix from the arguments, with no state kept here between frames. Both text
 * functions accept a null draw list and then only measure.
 */
#include "online/versus_drawing.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace tolva::versus {
namespace {

constexpr float kPi = 3.14159265f;
using P = GlyphPart;

// '0' to 'z' (letters already small) to glyphs: a fixed shuffle.
constexpr auto kCharacterGlyphs = [] {
  std::array<std::uint8_t, 'z' - '0' + 1> table{};
  // With a count of 20, steps of 7 visit every glyph before repeating, as 7 and 20 share no
  // factor. The extra 3 for each block of 20 keeps characters 20 places apart from sharing a
  // glyph. 'a' is place 49: 343 + 6 = 349, which leaves glyph 9.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>((i * 7 + i / 20 * 3) % kGlyphCount);
  return table;
}();

}  // namespace

// Small abstract symbols of one to six strokes, no two alike.
const std::array<Glyph, kGlyphCount> kGlyphs = {{
    {2, {P{P::kCircle, {0, 0, 6}}, P{P::kDot, {0, 0}}}},
    {2, {P{P::kLine, {0, -9, 0, 9}}, P{P::kLine, {-6, -4, 6, -4}}}},
    {2, {P{P::kTriangle, {0, -9, 8, 7, -8, 7}}, P{P::kDot, {0, 2}}}},
    {1, {P{P::kQuad, {-8, 8, 0, -12, 8, 8}}}},
    {3, {P{P::kLine, {-8, -8, 8, 8}}, P{P::kLine, {8, -8, -8, 8}}, P{P::kCircle, {0, 0, 3}}}},
    {3, {P{P::kCircle, {0, -4, 4}}, P{P::kLine, {0, 0, 0, 9}}, P{P::kLine, {-5, 5, 5, 5}}}},
    {2, {P{P::kQuad, {-8, -6, 0, 6, 8, -6}}, P{P::kQuad, {-8, 2, 0, 12, 8, 2}}}},
    {3, {P{P::kLine, {-8, -8, 8, -8}}, P{P::kLine, {8, -8, -8, 8}}, P{P::kLine, {-8, 8, 8, 8}}}},
    {3, {P{P::kDot, {-5, 0}}, P{P::kDot, {5, 0}}, P{P::kLine, {0, -9, 0, 9}}}},
    {2, {P{P::kTriangle, {-8, -7, 8, -7, 0, 8}}, P{P::kLine, {0, -7, 0, 8}}}},
    {2, {P{P::kCircle, {0, 0, 8}}, P{P::kLine, {-8, 0, 8, 0}}}},
    {2, {P{P::kQuad, {-7, 9, -7, -9, 7, -9}}, P{P::kLine, {7, -9, 7, 9}}}},
    {4, {P{P::kLine, {-6, -9, -6, 9}}, P{P::kLine, {6, -9, 6, 9}}, P{P::kLine, {-6, 0, 6, 0}}, P{P::kDot, {0, -6}}}},
    {2, {P{P::kTriangle, {0, -9, 9, 0, 0, 9}}, P{P::kDot, {-5, 0}}}},
    {3, {P{P::kCircle, {-4, -4, 3}}, P{P::kCircle, {4, 4, 3}}, P{P::kLine, {-4, 4, 4, -4}}}},
    {3, {P{P::kQuad, {-9, 0, 0, -12, 9, 0}}, P{P::kLine, {-9, 0, 9, 0}}, P{P::kDot, {0, 5}}}},
    {4, {P{P::kLine, {0, -9, -8, 6}}, P{P::kLine, {0, -9, 8, 6}}, P{P::kLine, {-4, -1, 4, -1}}, P{P::kDot, {0, 7}}}},
    {6,
     {P{P::kLine, {-8, -6, 8, -6}}, P{P::kLine, {-8, 0, 8, 0}}, P{P::kLine, {-8, 6, 8, 6}}, P{P::kLine, {0, -9, 0, 9}},
      P{P::kDot, {-4, 3}}, P{P::kDot, {4, -3}}}},
    {2, {P{P::kCircle, {0, 0, 9}}, P{P::kTriangle, {0, -5, 5, 4, -5, 4}}}},
    {2, {P{P::kQuad, {-8, -8, 8, 0, -8, 8}}, P{P::kDot, {4, 0}}}},
}};

// Capitals are folded first, so 'Q' and 'q' share a symbol. Characters outside '0' to 'z', such as
// accented letters, have no place in the table and get their number from a hash of their code.
int GlyphOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= '0' && c <= 'z') return kCharacterGlyphs[c - '0'];
  return static_cast<int>(Mix(static_cast<std::uint32_t>(c) * 0x9E3779B1u) % kGlyphCount);
}

// Returns the width from the first character to the end of the last, with spacing only in between:
// three characters 10 wide with spacing 2 give 34, an empty text 0. font is used without a check
// and must not be null.
float AddSpacedText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 at, ImU32 color, std::string_view text,
                    float spacing) {
  float x = at.x;
  bool first = true;
  ForEachCharacter(text, [&](char32_t, std::string_view piece) {
    if (!first) x += spacing;
    first = false;
    // A piece is a view into the text with no terminator of its own, so its end has to be passed
    // too.
    if (draw_list) draw_list->AddText(font, size, ImVec2(x, at.y), color, piece.data(), piece.data() + piece.size());
    x += font->CalcTextSizeA(size, FLT_MAX, 0, piece.data(), piece.data() + piece.size()).x;
  });
  return x - at.x;
}

// The symbols are designed on a grid 24 units wide around the centre, so at size 48 a line from -9
// to 9 is 36 long. Any glyph number is wrapped into the table. thickness is used as given and does
// not scale with size.
void DrawVastreliano(ImDrawList* draw_list, int glyph, ImVec2 center, float size, ImU32 color, float thickness) {
  const Glyph& g = kGlyphs[static_cast<std::size_t>((glyph % kGlyphCount + kGlyphCount) % kGlyphCount)];
  const float k = size / 24;
  auto at = [&](float x, float y) { return ImVec2(center.x + x * k, center.y + y * k); };
  for (int i = 0; i < g.parts && i < 6; ++i) {
    const float* v = g.part[i].v;
    switch (g.part[i].kind) {
      case P::kLine: draw_list->AddLine(at(v[0], v[1]), at(v[2], v[3]), color, thickness); break;
      case P::kCircle: draw_list->AddCircle(at(v[0], v[1]), v[2] * k, color, 24, thickness); break;
      case P::kQuad:
        // The middle pair is a control point that the curve only bends towards: with heights 8,
        // -12, 8 its top lies at (8 - 24 + 8) / 4 = -2.
        draw_list->AddBezierQuadratic(at(v[0], v[1]), at(v[2], v[3]), at(v[4], v[5]), color, thickness, 12);
        break;
      case P::kDot: draw_list->AddCircleFilled(at(v[0], v[1]), 2.6f * k, color, 10); break;
      case P::kTriangle: draw_list->AddTriangle(at(v[0], v[1]), at(v[2], v[3]), at(v[4], v[5]), color, thickness); break;
      default: break;
    }
  }
}

// Starting at 30 degrees puts one corner at the very top and one at the bottom, so size is the
// height from corner to corner.
void DrawEmblem(ImDrawList* draw_list, ImVec2 center, float size, ImU32 color, float thickness) {
  ImVec2 points[6];
  for (int i = 0; i < 6; ++i) {
    const float angle = (30 + 60 * i) * kPi / 180;
    points[i] = ImVec2(center.x + size / 2 * std::cos(angle), center.y + size / 2 * std::sin(angle));
  }
  const ImU32 alpha = color >> 24;
  // The fill reuses the outline's colour at 45/255 of its alpha, so both fade together: 255 gives
  // 45, 128 gives 22.
  draw_list->AddConvexPolyFilled(points, 6, (color & 0x00FFFFFFu) | (alpha * 45 / 255) << 24);
  draw_list->AddPolyline(points, 6, color, ImDrawFlags_Closed, thickness);
  draw_list->AddCircleFilled(center, 0.13f * size, color);
}

void DrawDashedRect(ImDrawList* draw_list, ImVec2 min, ImVec2 max, ImU32 color, float dash, float thickness) {
  // With a dash of zero the loop below would never advance.
  if (dash <= 0) return;
  // Clockwise from the top-left corner: top, right, bottom, left.
  const ImVec2 corners[5] = {min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), min};
  for (int e = 0; e < 4; ++e) {
    const ImVec2 from = corners[e], to = corners[e + 1];
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    // An edge without length has no direction, and dividing by it would spoil the points.
    if (length <= 0) continue;
    const ImVec2 d((to.x - from.x) / length, (to.y - from.y) / length);
    // The pattern starts anew at each corner and the last dash is cut at the edge's end: 25 long
    // with dash 10 gives 0 to 10 and 20 to 25.
    for (float s = 0; s < length; s += 2 * dash) {
      const float end = std::min(s + dash, length);
      draw_list->AddLine(ImVec2(from.x + d.x * s, from.y + d.y * s), ImVec2(from.x + d.x * end, from.y + d.y * end),
                         color, thickness);
    }
  }
}

// half is the distance from the centre to each corner. The outline is drawn with or without the
// fill.
void DrawDiamond(ImDrawList* draw_list, ImVec2 center, float half, bool fill, ImU32 color, float thickness) {
  const ImVec2 q[4] = {ImVec2(center.x, center.y - half), ImVec2(center.x + half, center.y),
                       ImVec2(center.x, center.y + half), ImVec2(center.x - half, center.y)};
  if (fill) draw_list->AddConvexPolyFilled(q, 4, color);
  draw_list->AddPolyline(q, 4, color, ImDrawFlags_Closed, thickness);
}

// turn is in radians and moves only the teeth; as they stand 30 degrees apart, a turn of pi / 6
// looks like none.
void DrawToothedWheel(ImDrawList* draw_list, ImVec2 center, float size, ImU32 color, float turn) {
  const float s = size;
  draw_list->AddCircle(center, 0.72f * s, color, 64, 0.14f * s);
  draw_list->AddCircle(center, 0.33f * s, color, 48, 0.14f * s);
  for (int i = 0; i < 12; ++i) {
    const float r = i * 2 * kPi / 12 + turn;
    const float c = std::cos(r), n = std::sin(r);
    auto rot = [&](float x, float y) { return ImVec2(center.x + x * c - y * n, center.y + x * n + y * c); };
    // The teeth start on the centre line of the outer ring, which spans 0.65 to 0.79 of the size,
    // so no gap shows between ring and tooth. They narrow towards the tip.
    draw_list->AddQuadFilled(rot(-0.11f * s, -0.72f * s), rot(0.11f * s, -0.72f * s), rot(0.088f * s, -s),
                             rot(-0.088f * s, -s), color);
  }
}

// A negative reveal shows plain text with one letter flickering into its symbol. From 0 to 1 the
// symbols give way to letters, and from 1 on all are readable. font must not be null.
float DrawCipherText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 at, ImU32 color, std::string_view text,
                     int step, float reveal, float t, float unit) {
  struct Cell {
    char32_t c;
    std::string_view piece;
    float width;
  };
  const float g = 0.85f * size;
  std::vector<Cell> cells;
  int letters = 0;
  ForEachCharacter(text, [&](char32_t c, std::string_view piece) {
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0, piece.data(), piece.data() + piece.size()).x;
    // Each cell has room for its letter and at least 0.72 of the symbol's size, so nothing moves
    // when one replaces the other. At size 20 the symbol is 17 and the minimum 12.24.
    cells.push_back({c, piece, std::max(w, 0.72f * g)});
    if (c != ' ') ++letters;
  });
  const auto i = static_cast<std::uint32_t>(step);
  // The current step's one flickering letter, counted among the letters only.
  int flicker = -1;
  // Active for the first 0.35 of every 1.6 units of t. Within one period the hash input stays the
  // same, so one letter is held, and the next period may pick another. The letter count must be
  // above zero for the remainder.
  if (reveal < 0 && letters > 0 && std::fmod(t, 1.6f) < 0.35f)
    flicker = static_cast<int>(Mix((i + 1) * 4099u + static_cast<std::uint32_t>(t / 1.6f)) % static_cast<std::uint32_t>(letters));
  float x = at.x;
  int letter = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const Cell& cell = cells[k];
    if (k > 0) x += 0.8f * unit;
    if (cell.c != ' ') {
      bool glyph;
      if (reveal < 0) {
        glyph = letter == flicker;
      } else {
        const auto kk = static_cast<std::uint32_t>(k);
        // The second hash gives each letter a fixed threshold: one of 0.3 stays readable once
        // reveal passes 0.3. The first changes five times per unit of t and gives brief glimpses,
        // for roughly 22% of letters at reveal 0.5. At 0 neither test passes, so all are symbols.
        const bool shown = reveal >= 1 ||
                           Mix((i + 1) * 31u + static_cast<std::uint32_t>(5 * t) + 7919u * kk) % 1000 / 1000.0f < 0.45f * reveal ||
                           Mix((i + 1) * 977u + kk) % 1000 / 1000.0f < reveal;
        glyph = !shown;
      }
      if (draw_list) {
        if (glyph) {
          DrawVastreliano(draw_list, GlyphOf(cell.c), ImVec2(x + cell.width / 2, at.y + 0.55f * size), g, color,
                          std::max(0.09f * size, 1.0f));
        } else {
          // Narrow letters are centred in their widened cell, in line with the symbol they
          // replace.
          const float w = font->CalcTextSizeA(size, FLT_MAX, 0, cell.piece.data(), cell.piece.data() + cell.piece.size()).x;
          draw_list->AddText(font, size, ImVec2(x + (cell.width - w) / 2, at.y), color, cell.piece.data(),
                             cell.piece.data() + cell.piece.size());
        }
      }
      // Spaces are not counted, to match the numbering used for flicker.
      ++letter;
    }
    x += cell.width;
  }
  return x - at.x;
}

}  // namespace tolva::versus
