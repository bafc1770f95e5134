/*
 * Checks the wording of the options menu: which language applies, the table of translations, the
 * UTF-16 to UTF-8 conversion and the names of option values. Tests that depend on a language write
 * the language and country flags first, then ask the menu code for its texts. Value names arrive
 * as UTF-16 and are converted to UTF-8, so they compare with plain string literals.
 */
#include <set>

#include "menu/coalesced.h"
#include "menu_fixture.h"
#include "rex/sdk_flags.h"

namespace tolva::menu::testing {
namespace {

using OptionTexts = OptionsTest;

// Leaving out the country writes 0, so a country set by an earlier call does not linger and turn
// English into Czech or Hungarian.
void SetMenuLanguage(int language, int country = 0) {
  FLAGS_user_language_storage_() = language;
  FLAGS_user_country_storage_() = country;
}

// Uses EXPECT because googletest's ASSERT macros only work in functions that return void.
std::vector<std::string> Names(int psid) {
  std::vector<std::u16string> names;
  EXPECT_TRUE(PcOptionValueNames(psid, names));
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(Utf8(n));
  return out;
}

TEST_F(OptionTexts, MenuLanguageWidensEnglishByCountry) {
  // Country 23 turns language 1 into index 100, but leaves language 3 as it is. An unknown
  // language such as 99 keeps its number as the index, and only its code falls back to "int".
  const struct {
    int language, country;
    std::uint32_t index;
    const char* code;
  } cases[] = {
      {3, 23, 3, "deu"}, {1, 23, 100, "cze"}, {1, 42, 101, "hun"}, {1, 0, 1, "int"},
      {10, 0, 10, "int"}, {12, 0, 12, "rus"}, {8, 0, 8, "chn"},  {99, 0, 99, "int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language * 1000 + c.country);
    SetMenuLanguage(c.language, c.country);
    EXPECT_EQ(MenuLanguage(), c.index);
    EXPECT_EQ(PlayerLanguage(), c.code);
  }
}

TEST_F(OptionTexts, EveryLanguageHasEveryText) {
  const auto& table = LocalizedTexts();
  EXPECT_EQ(table.size(), 13u);
  // A set drops duplicates, so 13 titles at the end prove that no two languages share one, as they
  // would if a translation had been copied and left.
  std::set<std::string> titles;
  for (const auto& [code, t] : table) {
    SCOPED_TRACE(code);
    titles.insert(t.keyboard_mouse.title);
    ASSERT_NE(t.keyboard_mouse.help, nullptr);
    for (const TextPair& pair : t.labels) {
      // Must stop the test on null, because the std::string built from the title below needs a
      // valid pointer.
      ASSERT_NE(pair.title, nullptr);
      ASSERT_NE(pair.help, nullptr);
      EXPECT_NE(std::string(pair.title), "");
    }
    for (const char* text : {t.off, t.on, t.fxaa, t.fxaa_extreme, t.open, t.bilinear, t.cas, t.fsr, t.automatic,
                             t.detailed, t.advanced}) {
      ASSERT_NE(text, nullptr);
    }
    for (const char* text : t.corners) ASSERT_NE(text, nullptr);
    for (const char* text : t.presets) ASSERT_NE(text, nullptr);
    for (const char* text : t.active_reload_styles) ASSERT_NE(text, nullptr);
    EXPECT_STREQ(t.fsr, "AMD FSR 1");
  }
  EXPECT_EQ(titles.size(), 13u);
  EXPECT_STREQ(TextsFor("cze").keyboard_mouse.title, "KLÁVESNICE A MYŠ");
  EXPECT_STREQ(TextsFor("kor").keyboard_mouse.title, "키보드 및 마우스");
  EXPECT_STREQ(TextsFor("int").labels[kSharpness].title, "SHARPNESS");
}

TEST_F(OptionTexts, FallsBackToSpanishAndEnglish) {
  // Compares addresses, not words: a fallback has to return the very same table entry.
  EXPECT_EQ(&TextsFor("esm"), &TextsFor("esn"));
  EXPECT_EQ(&TextsFor("xxx"), &TextsFor("int"));
  EXPECT_EQ(&TextsFor(""), &TextsFor("int"));
}

TEST_F(OptionTexts, ConvertsUtf16ToUtf8) {
  // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the character after it
  // survives: 0xD83D followed by 'a' gives the replacement and then "a".
  const struct {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"abc", "abc"},
      {u"\u00D7", "\xC3\x97"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{char16_t(0xD83D)}, "\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83D), u'a'}, "\xEF\xBF\xBD" "a"},
      {std::u16string{char16_t(0xDE00)}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(c.text), c.utf8);
}

TEST_F(OptionTexts, NamesTheValuesOfTheRuntimeOwnChoices) {
  SetMenuLanguage(1);
  const struct {
    int psid;
    std::vector<std::string> want;
  } cases[] = {
      {9106, {"30", "60", "90", "120", "Unlimited"}},
      {9112, {"80", "85", "90", "95", "100"}},
      {9113, {"Off", "On"}},
      {9118, {"Off", "On"}},
      {9119, {"Custom", "Native", "Quality", "Balanced", "Performance"}},
      {9108, {"Automatic", "1280 × 720", "1920 × 1080", "2560 × 1440", "3840 × 2160"}},
      {9107, {"Bilinear (original)", "AMD CAS (sharpening)", "AMD FSR 1"}},
      {9110, {"Off", "FPS", "Detailed", "Advanced"}},
      {9111, {"Top left", "Top right", "Bottom left", "Bottom right"}},
      {9120, {"Modern", "Classic"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.psid);
    EXPECT_EQ(Names(c.psid), c.want);
  }
}

TEST_F(OptionTexts, LeavesTheGameMappedAndUnknownRowsAlone) {
  for (int psid : {20, 13, 18, 22, 9109, 12345}) {
    SCOPED_TRACE(psid);
    // The list starts filled so that a refused row is seen neither to clear it nor to append to
    // it.
    std::vector<std::u16string> names = {u"kept"};
    EXPECT_FALSE(PcOptionValueNames(psid, names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"kept"});
  }
}

TEST_F(OptionTexts, NamesFollowTheMenuLanguage) {
  const struct {
    int language, country;
    std::string unlimited, off;
  } cases[] = {
      {10, 0, "Unlimited", "Off"},
      {1, 23, "Neomezeno", TextsFor("cze").off},
      {1, 42, "Korlátlan", TextsFor("hun").off},
      {3, 0, "Unbegrenzt", "Aus"},
      {12, 0, "Без ограничения", TextsFor("rus").off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unlimited);
    SetMenuLanguage(c.language, c.country);
    // The unlimited choice is the last name of row 9106, and "Off" is the first of row 9113.
    EXPECT_EQ(Names(9106).back(), c.unlimited);
    EXPECT_EQ(Names(9113).front(), c.off);
  }
}

TEST_F(OptionTexts, ImageScalingNamesFollowTheOfferedEffects) {
  SetMenuLanguage(1);
  SetUpscalingSupport([](const std::string& effect) { return effect == "fsr"; });
  EXPECT_EQ(Names(9107), std::vector<std::string>{"AMD FSR 1"});
  // With every effect refused, the bilinear entry is still offered, so the row keeps one choice.
  SetUpscalingSupport([](const std::string&) { return false; });
  EXPECT_EQ(Names(9107), std::vector<std::string>{"Bilinear (original)"});
}

}  // namespace
}  // namespace tolva::menu::testing
