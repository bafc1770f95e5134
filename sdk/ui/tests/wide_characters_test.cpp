// Characters beyond U+FFFF in the dialogs: their stand-ins, and a drawer
// with the system's faces that draws them and reads them back as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rex/testing/log_capture.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/system_fonts.h"
#include "rex/ui/wide_characters.h"

namespace {

using rex::ui::DrawableText;
using rex::ui::StandInFor;
using rex::ui::WideCharacterOf;

std::string Utf8(char32_t c) {
  std::string out;
  rex::ui::AppendUtf8(out, c);
  return out;
}

TEST(WideCharacters, EachTakesOneStandInThatLeadsBackToIt) {
  const char32_t game = StandInFor(0x1F3AE), fox = StandInFor(0x1F98A);
  EXPECT_NE(game, fox);
  EXPECT_EQ(StandInFor(0x1F3AE), game);
  for (char32_t s : {game, fox}) {
    EXPECT_GE(s, rex::ui::kFirstStandIn);
    EXPECT_LE(s, rex::ui::kLastStandIn);
  }
  EXPECT_EQ(WideCharacterOf(game), 0x1F3AEu);
  EXPECT_EQ(WideCharacterOf(fox), 0x1F98Au);
  EXPECT_EQ(WideCharacterOf('A'), 0u);
  EXPECT_EQ(StandInFor('A'), 0xFFFDu);
  EXPECT_EQ(StandInFor(0x110000), 0xFFFDu);

  struct Case {
    std::string given, drawn;
  };
  const Case cases[] = {
      {"Brannoc#2210", "Brannoc#2210"},
      {"\u00C5ngstr\u00F6m \u738B \uAE40 \u2615", "\u00C5ngstr\u00F6m \u738B \uAE40 \u2615"},
      {"Lumen " + Utf8(0x1F3AE) + Utf8(0x1F98A) + Utf8(0x1F3AE), "Lumen " + Utf8(game) + Utf8(fox) + Utf8(game)},
      // Cut short or not UTF-8: left for ImGui's own replacement.
      {"cut \xF0\x9F\x8E", "cut \xF0\x9F\x8E"},
      {"\xF0\x9F\x8E\xAE\xAE", Utf8(game) + "\xAE"},
      {"\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},
      // A Private Use character of the text itself stays, unless it is a
      // stand-in: then it must not show the other's glyph.
      {Utf8(rex::ui::kFirstStandIn) + "x", Utf8(rex::ui::kFirstStandIn) + "x"},
      {Utf8(game), "\uFFFD"},
      {"\uFFFD\uF900", "\uFFFD\uF900"},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawableText(c.given), c.drawn) << c.given;
}

class TextsDialog : public rex::ui::ImGuiDialog {
 public:
  TextsDialog(rex::ui::ImGuiDrawer* drawer, std::vector<std::string> texts)
      : ImGuiDialog(drawer), texts_(std::move(texts)) {}
  void OnDraw(ImGuiIO&) override {
    float y = 10;
    for (const std::string& text : texts_) {
      ImGui::GetForegroundDrawList()->AddText(ImGui::GetFont(), 20, ImVec2(10, y), 0xFFFFFFFFu,
                                              DrawableText(text).c_str());
      y += 30;
    }
  }

 private:
  std::vector<std::string> texts_;
};

// Emoji beyond U+FFFF in names get the glyphs of an installed face once
// drawn, and read back as the names; one no face has shows as U+FFFD and is
// logged with the package for its script.
TEST(WideCharacters, DrawFromAnInstalledFaceAndReadBackAsGiven) {
  rex::testing::ScopedLogCapture logs;
  const std::vector<std::string> names = {
      "Lumen " + Utf8(0x1F3AE) + Utf8(0x1F98A) + "#1111",  // a game controller and a fox
      Utf8(0x1F600) + " \u00C5sa " + Utf8(0x1F3AE),
  };
  std::vector<std::string> shown = names;
  shown.push_back("Unassigned " + Utf8(0x1FFF0));
  const char32_t base[] = {'A'};
  rex::ui::SystemFonts fonts(base);
  ASSERT_FALSE(fonts.faces().empty()) << "no system face found; install " << rex::ui::kFontPackages;
  rex::ui::ImGuiDrawer drawer(nullptr, 64, [&](ImFontAtlas* atlas, const rex::ui::ImGuiDrawer::GrownGlyphs& grown) {
    fonts.AddTo(atlas, 26, 13, grown.empty() ? std::span<const char32_t>{} : grown.front());
  });
  double now = 0;
  drawer.SetClock([&] { return now; });
  drawer.SetGlyphFinder([&](char32_t c) { return fonts.Draws(c); });
  new TextsDialog(&drawer, shown);
  std::vector<std::string> texts;
  std::size_t fallbacks_before_last = 0;
  for (int frame = 0; frame < 5; ++frame, now += 1) {
    fallbacks_before_last = drawer.fallback_glyphs_drawn();
    drawer.RunFrame(nullptr, 1280, 720);
    ImGui::SetCurrentContext(drawer.context());
    texts.clear();
    for (const auto& drawn : rex::ui::ReadDrawnTexts(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts))
      texts.push_back(drawn.text);
    ImGui::SetCurrentContext(nullptr);
  }
  ASSERT_EQ(texts.size(), shown.size());
  EXPECT_EQ(texts[0], names[0]);
  EXPECT_EQ(texts[1], names[1]);
  EXPECT_EQ(texts[2], "Unassigned \uFFFD");
  // The last frame drew one box: the character no face has.
  EXPECT_EQ(drawer.fallback_glyphs_drawn() - fallbacks_before_last, 1u);
  EXPECT_TRUE(logs.Contains("No installed font draws U+1FFF0")) << ::testing::PrintToString(logs.texts());
  EXPECT_FALSE(logs.Contains("No installed font draws U+1F3AE")) << ::testing::PrintToString(logs.texts());
}

}  // namespace
