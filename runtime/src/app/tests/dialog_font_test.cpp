// The dialog font the game program builds: every character of the texts,
// in all thirteen languages, has a glyph of its own in the atlas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graphics/achievement_toast.h"
#include "menu/option_table.h"
#include "menu/pc_options.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "graphics/shader_compile_overlay.h"
#include "menu_dialogs/controls_rows.h"
#include "menu/option_texts.h"
#include "online/overlay_texts.h"
#include "online/versus_texts.h"
#include "rex/ui/system_fonts.h"
#include "text_characters.h"

namespace {

// The menu language values with texts of their own, and English.
constexpr std::uint32_t kLanguages[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 100, 101};

// Turns UTF-8 into code points and expects well-formed input, since any lead byte that fits no
// shorter form is read as the start of a four-byte sequence.
std::vector<char32_t> Decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 98 95 has length 3, so 0xE2 gives 2, then 2 << 6 | 0x18 is 0x98, and 0x98 << 6
    // | 0x15 is U+2615.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The second condition stops at the end of the text, so a sequence cut short is not read past
    // its last byte.
    for (int b = 1; b < length && k + b < text.size(); ++b) c = c << 6 | (static_cast<unsigned char>(text[k + b]) & 0x3F);
    out.push_back(c);
    k += length;
  }
  return out;
}

// A text table made of `const char*` fields only (arrays and pairs of them
// included) is a row of pointers: its texts, field by field.
template <typename Table>
std::vector<const char*> Fields(const Table& table) {
  // memcpy needs the first condition, and the second makes the copy fill whole pointers. Neither
  // can tell a pointer from another field of the same size, so the caller must pass tables of
  // `const char*` alone.
  static_assert(std::is_trivially_copyable_v<Table> && sizeof(Table) % sizeof(const char*) == 0);
  std::vector<const char*> fields(sizeof(Table) / sizeof(const char*));
  std::memcpy(fields.data(), &table, sizeof(Table));
  return fields;
}

// Builds the font atlas once for the whole suite, because rasterizing well over a thousand glyphs
// per test would be slow. The tests share it through the static members and only read it.
class DialogFont : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonts_ = new rex::ui::SystemFonts(tolva::TextCharacters());
    atlas_ = new ImFontAtlas;
    font_ = fonts_->AddTo(atlas_, tolva::kDialogFontPixels, 13);
    ASSERT_NE(font_, nullptr) << "no system face found; install " << rex::ui::kFontPackages;
    // Glyphs can be looked up only after the atlas is built; AddTo alone just registers the faces.
    ASSERT_TRUE(atlas_->Build());
  }
  static void TearDownTestSuite() {
    // The atlas destroys the ImFont objects it holds, so font_ has no delete of its own.
    delete atlas_;
    delete fonts_;
  }

  // The characters of `text` the atlas has no glyph for, as "U+XXXX in <text>".
  static void ExpectDrawn(const char* text, const std::string& where) {
    // A table may leave a field null; such a field has nothing to draw and passes.
    if (!text) return;
    for (char32_t c : Decode(text)) {
      if (c < 0x20) continue;  // line breaks are layout, not glyphs
      // FindGlyph would hand back the fallback glyph and hide a missing character, hence the
      // lookup without fallback. Code points above 0xFFFF count as missing instead of being cast,
      // because a 16-bit ImWchar would turn U+1F600 into U+F600 and test another character.
      const ImFontGlyph* glyph = c <= 0xFFFF ? font_->FindGlyphNoFallback(static_cast<ImWchar>(c)) : nullptr;
      EXPECT_NE(glyph, nullptr) << where << ": U+" << std::hex << static_cast<unsigned>(c) << " in \"" << text << "\"";
    }
  }
  template <typename Table>
  static void ExpectTable(const Table& table, const std::string& where) {
    const auto fields = Fields(table);
    // The number in a failure message is the pointer's position in the flattened table, from 0,
    // with array elements counted one by one.
    for (std::size_t i = 0; i < fields.size(); ++i) ExpectDrawn(fields[i], where + " field " + std::to_string(i));
  }

  static inline rex::ui::SystemFonts* fonts_ = nullptr;
  static inline ImFontAtlas* atlas_ = nullptr;
  static inline ImFont* font_ = nullptr;
};

TEST_F(DialogFont, EveryCharacterOfTheRuntimesTextsHasItsOwnGlyph) {
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(fonts_->missing().empty()) << fonts_->missing().size() << " characters missing, the first U+" << std::hex
                                         << static_cast<unsigned>(fonts_->missing().front());
  // Without this floor, a nearly empty character set would let the loop below pass without testing
  // much.
  EXPECT_GT(tolva::TextCharacters().size(), 1000u);  // CJK, Cyrillic and accented Latin
  for (char32_t c : tolva::TextCharacters())
    EXPECT_NE(font_->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << static_cast<unsigned>(c);
  // Missing characters draw as the replacement character, which the drawer counts.
  ASSERT_NE(font_->FallbackGlyph, nullptr);
  // ImGui falls back to '?' or a space when a font lacks U+FFFD, so this also shows that the
  // replacement glyph itself was loaded.
  EXPECT_EQ(font_->FallbackChar, 0xFFFD);
}

TEST_F(DialogFont, TheOverlayVersusGraphicsControlsAndToastTextsDrawInEveryLanguage) {
  namespace overlay = tolva::overlay_texts;
  namespace versus = tolva::versus_texts;
  for (std::uint32_t language : kLanguages) {
    const std::string l = "language " + std::to_string(language) + " ";
    ExpectTable(overlay::LocalizedTexts(language), l + "overlay");
    ExpectTable(overlay::LocalizedAddTexts(language), l + "overlay add friend");
    ExpectTable(overlay::LocalizedAvailabilityTexts(language), l + "overlay availability");
    ExpectTable(overlay::LocalizedSettingsTexts(language), l + "overlay settings");
    ExpectDrawn(overlay::NavigateText(language), l + "overlay navigate");
    ExpectTable(versus::LocalizedTexts(language), l + "versus");
    ExpectTable(versus::LocalizedGameTexts(language, true), l + "versus waves");
    ExpectTable(versus::LocalizedGameTexts(language, false), l + "versus hunt");
    ExpectTable(versus::LocalizedRoomClosedTexts(language), l + "versus room closed");
    ExpectTable(versus::LocalizedJoinFailedTexts(language), l + "versus join failed");
    ExpectTable(tolva::controls::LocalizedTexts(language), l + "controls");
    // ExpectDrawn takes zero-terminated text, so the heading is copied into a std::string that
    // lives until the call returns.
    ExpectDrawn(std::string(tolva::toast::LocalizedHeading(language)).c_str(), l + "achievement toast");
    const auto compile = tolva::ShaderCompileTexts(language);
    ExpectDrawn(std::string(compile.heading).c_str(), l + "shader notice");
    ExpectDrawn(std::string(compile.progress).c_str(), l + "shader notice");
  }
  const auto& options = tolva::menu::LocalizedTexts();
  // The loop below visits just the languages present, so a dropped one would go unnoticed without
  // this count, which equals the number of entries in kLanguages.
  EXPECT_EQ(options.size(), 13u);
  for (const auto& [code, texts] : options) ExpectTable(texts, "graphics options " + code);
}

TEST_F(DialogFont, TheAtlasHoldsOnlyTheTextsGlyphs) {
  // Printable ASCII, the tab ImGui makes of the space, the replacement
  // character and the texts' own.
  EXPECT_LE(static_cast<std::size_t>(font_->Glyphs.Size), 95 + 2 + tolva::TextCharacters().size());
  // Bounds the area in pixels, not the sides, so the packer may choose another shape of the same
  // size.
  EXPECT_LE(atlas_->TexWidth * atlas_->TexHeight, 4096 * 2048);
}

// Encodes each UTF-16 unit by itself, so the text must hold no surrogate pairs. U+00D7 takes the
// two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x17 is 97.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What the options menus show, as the menu makes it, against the atlas the
// game starts with: characters written as escapes in the sources included.
TEST_F(DialogFont, EveryLabelAndValueTheOptionsShowHasAGlyph) {
  for (std::size_t option = 0; option < tolva::menu::Options().size(); ++option) {
    const auto info = tolva::menu::PcOptionDescribe(static_cast<int>(option));
    const std::string where = "option " + std::to_string(option);
    ExpectDrawn(info.label.c_str(), where);
    ExpectDrawn(info.help.c_str(), where);
    for (const std::string& value : info.values) ExpectDrawn(value.c_str(), where);
  }
  std::size_t resolutions = 0;
  for (std::uint32_t psid : tolva::menu::PcOptionsArrangedPsids(tolva::menu::kVideoCategory)) {
    std::vector<std::u16string> names;
    if (!tolva::menu::PcOptionValueNames(static_cast<int>(psid), names)) continue;
    for (const std::u16string& name : names) {
      const std::string text = Utf8(name);
      // Names with a spaced multiplication sign are counted as resolutions, so that the check
      // after the loops fails if the list came back without them.
      if (text.find(" \u00D7 ") != std::string::npos) ++resolutions;
      ExpectDrawn(text.c_str(), "value of setting " + std::to_string(psid));
    }
  }
  EXPECT_GT(resolutions, 0u) << "no render resolution was listed";
}

// A dialog drawing what the service and the player bring: names in many scripts.
class NamesDialog : public rex::ui::ImGuiDialog {
 public:
  NamesDialog(rex::ui::ImGuiDrawer* drawer, std::vector<std::string> names)
      : ImGuiDialog(drawer), names_(std::move(names)) {}
  void OnDraw(ImGuiIO&) override {
    // The foreground list belongs to no ImGui window, so no title or frame text mixes with the
    // names read back.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    float y = 10;
    for (const std::string& name : names_) {
      list->AddText(ImGui::GetFont(), 24, ImVec2(10, y), IM_COL32_WHITE, name.c_str());
      y += 40;
    }
  }

 private:
  std::vector<std::string> names_;
};

// Reads back what the last frame drew. The draw data and the font atlas belong to the current
// ImGui context, so the drawer's is made current first and the caller's is put back afterwards.
std::vector<std::string> FrameTexts(rex::ui::ImGuiDrawer& drawer) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(drawer.context());
  std::vector<std::string> texts;
  for (const auto& drawn : rex::ui::ReadDrawnTexts(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts))
    texts.push_back(drawn.text);
  ImGui::SetCurrentContext(previous);
  return texts;
}

TEST(GrowingDialogFont, NamesOfEveryScriptGetTheirGlyphsOnceDrawn) {
  const std::vector<std::string> names = {
      "Zo\u00EB \u00C5ngstr\u00F6m-\u0141ukasz \u011E\u0130\u015E",
      "\u03A8\u03C5\u03C7\u03AE \u0391\u03BB\u03B5\u03BE\u03AC\u03BD\u03B4\u03C1\u03B1",
      "\u0416\u0430\u043D\u043D\u0430 \u0411\u0435\u0440\u0451\u0437\u043A\u0438\u043D\u0430",
      "\u00C7a\u011Fr\u0131 \u00D6zt\u00FCrk",
      "\u3055\u304F\u3089\u30FB\u30CF\u30EB\u30AB",
      "\u738B\u5C0F\u660E\u9F98",
      "\uAE40\uBBFC\uC900",
      "Lumen \u2615\u26BD\u2728",
  };
  rex::ui::SystemFonts fonts(tolva::TextCharacters());
  rex::ui::ImGuiDrawer drawer(
      nullptr, 64,
      [&](ImFontAtlas* atlas, const rex::ui::ImGuiDrawer::GrownGlyphs& grown) {
        // Before anything has grown the list is empty and front() would be undefined, so an empty
        // span is passed instead.
        fonts.AddTo(atlas, tolva::kDialogFontPixels, 13,
                    grown.empty() ? std::span<const char32_t>{} : grown.front());
      });
  double now = 0;
  // The test owns the time: the drawer sees `now` by reference, and the frame loop moves it on by
  // 1 per frame without waiting.
  drawer.SetClock([&] { return now; });
  drawer.SetGlyphFinder([&](char32_t c) { return fonts.Draws(c); });
  std::vector<std::string> shown = names;
  shown.push_back("Unassigned \u0378");  // no face has it
  new NamesDialog(&drawer, shown);
  std::vector<std::string> texts;
  // The texts are overwritten on each pass, so the checks see the fifth frame, after the drawer
  // has had time to add the glyphs that earlier frames lacked.
  for (int frame = 0; frame < 5; ++frame, now += 1) {
    drawer.RunFrame(nullptr, 1280, 720);
    texts = FrameTexts(drawer);
  }
  // Fatal, because the loop below indexes `texts` by the positions in `names`.
  ASSERT_EQ(texts.size(), shown.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(texts[i], names[i]);
  EXPECT_EQ(texts.back(), "Unassigned \uFFFD");
  EXPECT_GT(drawer.fallback_glyphs_drawn(), 0u);
  // Only what was drawn went in: the ASCII and the texts' own were there already.
  const auto grown = drawer.grown_glyphs();
  ASSERT_EQ(grown.size(), 1u);
  // Together with the next check this accepts 6 to 39 new characters.
  EXPECT_LT(grown.front().size(), 40u);
  EXPECT_GT(grown.front().size(), 5u);
}

TEST(GrowingDialogFont, AFloodOfNewCharactersStaysWithinItsBound) {
  rex::ui::SystemFonts fonts(tolva::TextCharacters());
  rex::ui::ImGuiDrawer drawer(nullptr, 64, [&](ImFontAtlas* atlas, const rex::ui::ImGuiDrawer::GrownGlyphs& grown) {
    fonts.AddTo(atlas, tolva::kDialogFontPixels, 13, grown.empty() ? std::span<const char32_t>{} : grown.front());
  });
  double now = 0;
  drawer.SetClock([&] { return now; });
  drawer.SetGlyphFinder([&](char32_t c) { return fonts.Draws(c); });
  // Every CJK ideograph a chat of a few hours could bring, a line at a time.
  std::vector<std::string> lines;
  // The inner loop advances `c`, giving 100 lines of 60 characters, U+4E00 to U+656F. They all lie
  // between 0x800 and 0xFFFF, so the three-byte form fits each: U+4E00 becomes E4 B8 80.
  for (char32_t c = 0x4E00; c < 0x4E00 + 6000;) {
    std::string line;
    for (int k = 0; k < 60; ++k, ++c) {
      line += static_cast<char>(0xE0 | c >> 12);
      line += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      line += static_cast<char>(0x80 | (c & 0x3F));
    }
    lines.push_back(line);
  }
  new NamesDialog(&drawer, lines);
  for (int frame = 0; frame < 8; ++frame, now += 1) drawer.RunFrame(nullptr, 1280, 720);
  const auto grown = drawer.grown_glyphs();
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_LE(grown.front().size(), 2048u);
  // The upper bound alone would also hold if nothing had grown; this one shows that the flood did
  // reach the atlas.
  EXPECT_GE(grown.front().size(), 1000u);
  ImGui::SetCurrentContext(drawer.context());
  EXPECT_LE(ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight, 4096 * 4096);
  ImGui::SetCurrentContext(nullptr);
}

TEST(GlyphRanges, JoinRunsOfCodePointsAndEndInZero) {
  const char32_t points[] = {0x41, 0x42, 0x43, 0x45, 0x416, 0x417, 0x4E00};
  // The result is ImGui's range format, inclusive first and last pairs closed by a zero. 0x41 to
  // 0x43 join into one pair, while 0x45 has a gap before it and becomes a pair with itself.
  EXPECT_EQ(rex::ui::GlyphRanges(points),
            (std::vector<ImWchar>{0x41, 0x43, 0x45, 0x45, 0x416, 0x417, 0x4E00, 0x4E00, 0}));
  EXPECT_EQ(rex::ui::GlyphRanges({}), std::vector<ImWchar>{0});
}

}  // namespace
