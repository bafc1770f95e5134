#include "online/versus_drawing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>

namespace tolva::versus {
namespace {

// A font atlas of ImGui's own font, and a draw list to count what is drawn.
class VersusDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    font_ = ImGui::GetFont();
    list_ = ImGui::GetForegroundDrawList();
  }
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext(context_);
  }
  // Vertices added by `draw`.
  template <typename Fn>
  int Vertices(Fn&& draw) {
    const int before = list_->VtxBuffer.Size;
    draw();
    return list_->VtxBuffer.Size - before;
  }
  float Width(const char* text) { return font_->CalcTextSizeA(13, FLT_MAX, 0, text).x; }

  ImGuiContext* context_ = nullptr;
  ImFont* font_ = nullptr;
  ImDrawList* list_ = nullptr;
};

TEST_F(VersusDrawing, TheGlyphScriptHasTwentyDistinctSymbols) {
  std::set<std::string> shapes;
  for (const Glyph& g : kGlyphs) {
    EXPECT_GE(g.parts, 1);
    EXPECT_LE(g.parts, 6);
    std::string shape;
    for (int i = 0; i < g.parts; ++i) {
      EXPECT_LE(g.part[i].kind, GlyphPart::kTriangle);
      shape += std::to_string(g.part[i].kind);
      for (float v : g.part[i].v) {
        EXPECT_LE(std::abs(v), 12.0f);  // inside the 24-unit box
        shape += "," + std::to_string(v);
      }
    }
    shapes.insert(shape);
  }
  EXPECT_EQ(shapes.size(), kGlyphs.size());
  // Every glyph draws something; the index wraps.
  for (int g = -1; g <= kGlyphCount; ++g)
    EXPECT_GT(Vertices([&] { DrawVastreliano(list_, g, ImVec2(100, 100), 24, 0xFFFFFFFF, 1); }), 0) << g;
}

TEST_F(VersusDrawing, CharactersMapToGlyphsTheSameEverywhere) {
  EXPECT_EQ(Mix(0), 0u);
  EXPECT_EQ(Mix(1), Mix(1));
  EXPECT_NE(Mix(1), Mix(2));
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(GlyphOf(c), GlyphOf(c + ('a' - 'A'))) << c;
  // Outside '0' to 'z' the hash decides: CJK, Cyrillic, accents, spaces.
  for (char32_t c : {U'語', U'Ж', U'é', U' ', U'·'}) EXPECT_EQ(GlyphOf(c), static_cast<int>(Mix(c * 0x9E3779B1u) % 20));
  std::set<int> used;
  for (char32_t c = '0'; c <= 'z'; ++c) {
    EXPECT_GE(GlyphOf(c), 0);
    EXPECT_LT(GlyphOf(c), kGlyphCount);
    used.insert(GlyphOf(c));
  }
  EXPECT_EQ(used.size(), static_cast<std::size_t>(kGlyphCount));
}

TEST_F(VersusDrawing, SpacedTextAdvancesByEachCharacterAndTheSpacingBetween) {
  const float spacing = 3;
  // UTF-8 characters are placed whole, one by one.
  for (const char* text : {"VERSUS", "ПОИСК", "対戦", "A", ""}) {
    float expected = 0;
    int characters = 0;
    ForEachCharacter(text, [&](char32_t, std::string_view piece) {
      expected += font_->CalcTextSizeA(13, FLT_MAX, 0, piece.data(), piece.data() + piece.size()).x;
      ++characters;
    });
    if (characters > 1) expected += spacing * (characters - 1);
    EXPECT_FLOAT_EQ(AddSpacedText(nullptr, font_, 13, ImVec2(), 0, text, spacing), expected) << text;
    EXPECT_FLOAT_EQ(AddSpacedText(list_, font_, 13, ImVec2(10, 10), 0xFFFFFFFF, text, spacing), expected) << text;
  }
}

TEST_F(VersusDrawing, TheDashedRectangleDashesEveryEdge) {
  // 100 by 40 with dashes of 5: ten dashes along the long edges, four along the short.
  const int one = Vertices([&] { list_->AddLine(ImVec2(0, 0), ImVec2(5, 0), 0xFFFFFFFF, 1); });
  EXPECT_EQ(Vertices([&] { DrawDashedRect(list_, ImVec2(0, 0), ImVec2(100, 40), 0xFFFFFFFF, 5, 1); }), 28 * one);
  // A last dash is cut at the corner: 12 long with dashes of 5 gives 0-5 and 10-12.
  EXPECT_EQ(Vertices([&] { DrawDashedRect(list_, ImVec2(0, 0), ImVec2(12, 12), 0xFFFFFFFF, 5, 1); }), 8 * one);
  EXPECT_EQ(Vertices([&] { DrawDashedRect(list_, ImVec2(0, 0), ImVec2(12, 12), 0xFFFFFFFF, 0, 1); }), 0);
}

TEST_F(VersusDrawing, CipherTextShowsGlyphsUntilTheStepIsReached) {
  const float u = 1;
  // Done: plain text in cells at least 0.72 of the glyph size wide, 0.8u apart.
  const float done = DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Vastrel", 0, 1, 0, u);
  float cells = 0;
  ForEachCharacter("Vastrel", [&](char32_t, std::string_view piece) {
    cells += std::max(font_->CalcTextSizeA(12, FLT_MAX, 0, piece.data(), piece.data() + piece.size()).x, 0.72f * 0.85f * 12);
  });
  EXPECT_FLOAT_EQ(done, cells + 6 * 0.8f);
  // The same cells whatever shows in them.
  EXPECT_FLOAT_EQ(DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Vastrel", 3, 0.12f, 0.5f, u), done);
  // Far from reached, most characters are glyphs, drawn as strokes not text quads.
  const int plain = Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Players", 2, 1, 0, u); });
  const int ciphered =
      Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Players", 2, 0.12f, 0, u); });
  EXPECT_NE(plain, ciphered);
  // The current step flickers one letter into a glyph only early in each 1.6 s.
  const int steady = Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Search", 1, -1, 1.0f, u); });
  EXPECT_EQ(steady, Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Search", 1, 1, 1.0f, u); }));
  EXPECT_NE(steady, Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "Search", 1, -1, 1.7f, u); }));
  // Spaces are not letters and draw nothing.
  EXPECT_EQ(Vertices([&] { DrawCipherText(list_, font_, 12, ImVec2(0, 0), 0xFFFFFFFF, "   ", 1, -1, 0.1f, u); }), 0);
}

TEST_F(VersusDrawing, TheEmblemIsAFilledOutlinedHexagonWithADot) {
  const int hexagon = Vertices([&] { DrawEmblem(list_, ImVec2(50, 50), 20, 0xFF000000 | 0x1CB8FF, 1.3f); });
  EXPECT_GT(hexagon, 0);
  // The fill takes 45/255 of the colour's alpha.
  const ImDrawVert& fill = list_->VtxBuffer[list_->VtxBuffer.Size - hexagon];
  EXPECT_EQ(fill.col >> 24, 255u * 45 / 255);
}

}  // namespace
}  // namespace tolva::versus
