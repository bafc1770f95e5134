// The dialog font the game program builds: every character of the texts,
// in all thirteen languages, has a glyph of its own in the atlas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graphics/achievement_toast.h"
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

std::vector<char32_t> Decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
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
  static_assert(std::is_trivially_copyable_v<Table> && sizeof(Table) % sizeof(const char*) == 0);
  std::vector<const char*> fields(sizeof(Table) / sizeof(const char*));
  std::memcpy(fields.data(), &table, sizeof(Table));
  return fields;
}

class DialogFont : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonts_ = new rex::ui::SystemFonts(tolva::TextCharacters());
    atlas_ = new ImFontAtlas;
    font_ = fonts_->AddTo(atlas_, tolva::kDialogFontPixels, 13);
    ASSERT_NE(font_, nullptr) << "no system face found; install " << rex::ui::kFontPackages;
    ASSERT_TRUE(atlas_->Build());
  }
  static void TearDownTestSuite() {
    delete atlas_;
    delete fonts_;
  }

  // The characters of `text` the atlas has no glyph for, as "U+XXXX in <text>".
  static void ExpectDrawn(const char* text, const std::string& where) {
    if (!text) return;
    for (char32_t c : Decode(text)) {
      if (c < 0x20) continue;  // line breaks are layout, not glyphs
      const ImFontGlyph* glyph = c <= 0xFFFF ? font_->FindGlyphNoFallback(static_cast<ImWchar>(c)) : nullptr;
      EXPECT_NE(glyph, nullptr) << where << ": U+" << std::hex << static_cast<unsigned>(c) << " in \"" << text << "\"";
    }
  }
  template <typename Table>
  static void ExpectTable(const Table& table, const std::string& where) {
    const auto fields = Fields(table);
    for (std::size_t i = 0; i < fields.size(); ++i) ExpectDrawn(fields[i], where + " field " + std::to_string(i));
  }

  static inline rex::ui::SystemFonts* fonts_ = nullptr;
  static inline ImFontAtlas* atlas_ = nullptr;
  static inline ImFont* font_ = nullptr;
};

TEST_F(DialogFont, EveryCharacterOfTheRuntimesTextsHasItsOwnGlyph) {
  EXPECT_TRUE(fonts_->missing().empty()) << fonts_->missing().size() << " characters missing, the first U+" << std::hex
                                         << static_cast<unsigned>(fonts_->missing().front());
  EXPECT_GT(tolva::TextCharacters().size(), 1000u);  // CJK, Cyrillic and accented Latin
  for (char32_t c : tolva::TextCharacters())
    EXPECT_NE(font_->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << static_cast<unsigned>(c);
  // Missing characters draw as the replacement character, which the drawer counts.
  ASSERT_NE(font_->FallbackGlyph, nullptr);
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
    ExpectDrawn(std::string(tolva::toast::LocalizedHeading(language)).c_str(), l + "achievement toast");
    const auto compile = tolva::ShaderCompileTexts(language);
    ExpectDrawn(std::string(compile.heading).c_str(), l + "shader notice");
    ExpectDrawn(std::string(compile.progress).c_str(), l + "shader notice");
  }
  const auto& options = tolva::menu::LocalizedTexts();
  EXPECT_EQ(options.size(), 13u);
  for (const auto& [code, texts] : options) ExpectTable(texts, "graphics options " + code);
}

TEST_F(DialogFont, TheAtlasHoldsOnlyTheTextsGlyphs) {
  // Printable ASCII, the tab ImGui makes of the space, the replacement
  // character and the texts' own.
  EXPECT_LE(static_cast<std::size_t>(font_->Glyphs.Size), 95 + 2 + tolva::TextCharacters().size());
  EXPECT_LE(atlas_->TexWidth * atlas_->TexHeight, 4096 * 2048);
}

TEST(GlyphRanges, JoinRunsOfCodePointsAndEndInZero) {
  const char32_t points[] = {0x41, 0x42, 0x43, 0x45, 0x416, 0x417, 0x4E00};
  EXPECT_EQ(rex::ui::GlyphRanges(points),
            (std::vector<ImWchar>{0x41, 0x43, 0x45, 0x45, 0x416, 0x417, 0x4E00, 0x4E00, 0}));
  EXPECT_EQ(rex::ui::GlyphRanges({}), std::vector<ImWchar>{0});
}

}  // namespace
