/*
 * Checks the text helpers that read and build the menu's configuration records: taking quoted
 * fields out of a record, finding the end of an array, setting keys in a section and writing an
 * option as a row. The records are plain text with nested parentheses and quoted values, so most
 * cases are about quotes and parentheses that must not be misread.
 */
#include "menu/menu_text.h"

#include <gtest/gtest.h>

namespace tolva::menu::detail {
namespace {

CoalescedSection Section(std::vector<std::pair<std::string, std::string>> keys) {
  CoalescedSection section{CoalescedString::FromAscii("S"), {}};
  for (auto& [name, value] : keys) section.keys.push_back({CoalescedString::FromAscii(name), CoalescedString::FromUtf8(value)});
  return section;
}

// A name counts only when it starts at a field boundary, so Description is not found inside
// CategoryDescription. A value ends at the next quote, which is why Note stops right after the
// equals sign.
TEST(MenuText, QuotedTakesWholeFieldNamesOnly) {
  const std::u16string record =
      u"(CategoryDescription=\"VIDEO\",CategoryOptions=((SettingDescription=\"GAMMA\",X=1)),Note=\"a,Description=\"\")";
  const struct {
    std::u16string field;
    std::vector<std::string> want;
  } cases[] = {
      {u"CategoryDescription", {"VIDEO"}},
      {u"SettingDescription", {"GAMMA"}},
      {u"Description", {""}},  // only the one after a comma inside the text value
      {u"Missing", {}},
      {u"Note", {"a,Description="}},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(record, c.field), c.want) << Utf8(c.field);
  EXPECT_EQ(Quoted(u"Name=\"\",Name=\"b\"", u"Name"), (std::vector<std::string>{"", "b"}));
  // A value whose closing quote is absent is dropped, even when some text follows the opening one.
  EXPECT_EQ(Quoted(u"(Name=\"open", u"Name"), std::vector<std::string>{});
  EXPECT_EQ(Quoted(u"(Name=\"", u"Name"), std::vector<std::string>{});
  EXPECT_EQ(Quoted(u"(Title=\"Schärfe\")", u"Title"), std::vector<std::string>{"Schärfe"});
}

// The result is the index of the parenthesis that closes the array. In the first case the one at
// 12 lies inside quotes and is skipped, those at 14 and 21 close inner entries, and 22 closes the
// array. An array left open gives kNotFound, as does an opener that is absent.
TEST(MenuText, ArrayEndSkipsParenthesesInTexts) {
  const struct {
    std::string text;
    std::string opener;
    std::size_t want;
  } cases[] = {
      {"(A=((Name=\"x)\"),(Id=1)),B=2)", "A=(", 22},
      {"(A=(),B=2)", "A=(", 4},
      {"(A=((Id=1)", "A=(", kNotFound},
      {"(B=())", "A=(", kNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(ArrayEnd(c.text, c.opener), c.want) << c.text;
}

// Names may repeat in a section. Only the first A changes, and the later one keeps its 3. Text
// beyond ASCII marks the value as wide, while plain text leaves it narrow.
TEST(MenuText, SetKeyReplacesTheFirstOrAppends) {
  CoalescedSection section = Section({{"A", "1"}, {"B", "2"}, {"A", "3"}});
  SetKey(section, "A", "Größe");
  ASSERT_EQ(section.keys.size(), 3u);
  EXPECT_EQ(Utf8(section.keys[0].value.text), "Größe");
  EXPECT_TRUE(section.keys[0].value.wide);
  EXPECT_EQ(Utf8(section.keys[2].value.text), "3");
  SetKey(section, "C", "new");
  ASSERT_EQ(section.keys.size(), 4u);
  EXPECT_EQ(section.keys[3].name.Ascii(), "C");
  EXPECT_FALSE(section.keys[3].value.wide);
  EXPECT_EQ(FindKey(section, "B")->value.text, u"2");
  EXPECT_EQ(FindKey(section, "D"), nullptr);
  EXPECT_EQ(CategoryText(Section({{"OptionCategories[3]", "x"}}), 3), u"x");
  // A category without a key gives empty text, not an error.
  EXPECT_EQ(CategoryText(Section({}), 3), u"");
}

TEST(MenuText, WritesRowsOfTheOptionTable) {
  const OptionTexts& english = TextsFor("int");
  EXPECT_EQ(RowText(Options()[16], english),
            "(ProfileSettingId=9109,SettingDescription=\"SHARPNESS\",SettingTooltip=\"How much extra sharpening the "
            "image scaling adds. 0 keeps its own.\",bUsesRawValue=false,bIsGlobalValue=false,bHasOnChangeCallback=true,"
            "bRequiresMatureLanguageSupport=false,Type=OST_Slider,Slider_Minimum=0.00,Slider_Maximum=1.00,"
            "Slider_Increment=0.10)");
  // In these cases raw values go with the choice rows whose ids start at 9106, while rows with the
  // game's own ids use none. The callback is on for image scaling, as for sharpness above, because
  // both take live reports.
  const struct {
    int option;
    const char* raw;
    const char* callback;
  } cases[] = {{0, "false", "false"}, {1, "false", "false"}, {2, "true", "false"}, {4, "false", "false"},
               {12, "false", "false"}, {15, "true", "true"}, {19, "true", "false"}};
  for (const auto& c : cases) {
    const std::string row = RowText(Options()[c.option], english);
    EXPECT_NE(row.find(std::string("bUsesRawValue=") + c.raw), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("bHasOnChangeCallback=") + c.callback), std::string::npos) << row;
    // Rows that are no sliders still write the slider fields, all as zero.
    EXPECT_NE(row.find("Type=OST_OptionList,Slider_Minimum=0.00,Slider_Maximum=0.00,Slider_Increment=0.00)"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tolva::menu::detail
