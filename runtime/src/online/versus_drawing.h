#pragma once
// The versus online menu's own drawing: spaced text, the service's
// ornamental glyph script, the cipher-text effect, the hexagon emblem, the
// dashed rectangle, the diamond and the toothed wheel. Each draws straight
// into the caller's draw list; a picture depends only on time and indices.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <imgui.h>

namespace tolva::versus {

inline constexpr int kGlyphCount = 20;

struct GlyphPart {
  enum Kind : std::uint32_t { kLine = 0, kCircle = 1, kQuad = 2, kDot = 3, kTriangle = 4 };
  std::uint32_t kind;
  float v[6];  // in a 24-unit box centred on the glyph, y down
};

struct Glyph {
  int parts;  // strokes used, 1 to 6
  GlyphPart part[6];
};

extern const std::array<Glyph, kGlyphCount> kGlyphs;

// The hash behind every pseudo-random choice of the drawing.
constexpr std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The glyph a character is written with: letters by their small form, '0'
// to 'z' through a fixed table, anything else by its hash.
int GlyphOf(char32_t c);

// `text` character by character, `spacing` between characters; with a null
// draw list it only measures. Returns the width.
float AddSpacedText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 at, ImU32 color, std::string_view text,
                    float spacing);
void DrawVastreliano(ImDrawList* draw_list, int glyph, ImVec2 center, float size, ImU32 color, float thickness);
void DrawEmblem(ImDrawList* draw_list, ImVec2 center, float size, ImU32 color, float thickness);
void DrawDashedRect(ImDrawList* draw_list, ImVec2 min, ImVec2 max, ImU32 color, float dash, float thickness);
void DrawDiamond(ImDrawList* draw_list, ImVec2 center, float half, bool fill, ImU32 color, float thickness);
void DrawToothedWheel(ImDrawList* draw_list, ImVec2 center, float size, ImU32 color, float turn);

// A steps-row label, some characters shown as glyphs: `reveal` < 0 is the
// current step (one letter flickers into a glyph now and then), 0 to 1 the
// share shown plainly (1: all). `t` in seconds, `unit` the page unit.
// Returns the width.
float DrawCipherText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 at, ImU32 color, std::string_view text,
                     int step, float reveal, float t, float unit);

// The UTF-8 code points of `text`.
template <typename Fn>
void ForEachCharacter(std::string_view text, Fn&& fn) {
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
    const std::size_t end = std::min(k + length, text.size());
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t b = k + 1; b < end; ++b) c = c << 6 | (static_cast<unsigned char>(text[b]) & 0x3F);
    fn(c, text.substr(k, end - k));
    k = end;
  }
}

}  // namespace tolva::versus
