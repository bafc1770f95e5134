/*
 * Tests the text-level tools that the structure patch is built on. SplitList cuts a screen's value
 * into the text before the list, its entries and the text after it, and JoinList puts them
 * together again. EditScreen finds a screen by its identifier and hands the entries to a callback
 * that changes them in place. These functions work on what they are given and share no state, so
 * plain tests without the fixture are enough.
 */
#include <gtest/gtest.h>

#include "menu_patch_fixture.h"

namespace tolva::menu {
namespace {

using detail::DisableEntry;
using detail::DisableLabels;
using detail::EditScreen;
using detail::EntryLabel;
using detail::EntryValue;
using detail::JoinList;
using detail::SplitList;
using testing::Section;

// Spaces between entries are lost, so a split and join need not return the same text: "), (" comes
// back as "),(". Brackets inside quotes don't end an entry, as in "a)b", and nested ones such as
// Extra=(X=1,Y=2) are counted. An empty list is valid and gives no entries.
TEST(OptionList, SplitsEntriesAndJoinsThemWithSingleCommas) {
  struct Case {
    std::u16string value;
    std::u16string before;
    std::vector<std::u16string> entries;
    std::u16string after;
    std::u16string joined;
  };
  const Case cases[] = {
      {u"(Identifier=MAINMENUOP_X,List=((Label=\"A\",Next=B), (Label=\"B\")),Tail=1)",
       u"(Identifier=MAINMENUOP_X,List=(",
       {u"(Label=\"A\",Next=B)", u"(Label=\"B\")"},
       u"),Tail=1)",
       u"(Identifier=MAINMENUOP_X,List=((Label=\"A\",Next=B),(Label=\"B\")),Tail=1)"},
      {u"(Identifier=Y,List=((Label=\"a)b\",Next=C)))", u"(Identifier=Y,List=(", {u"(Label=\"a)b\",Next=C)"}, u"))",
       u"(Identifier=Y,List=((Label=\"a)b\",Next=C)))"},
      {u"List=((Label=\"A\",Extra=(X=1,Y=2)))", u"List=(", {u"(Label=\"A\",Extra=(X=1,Y=2))"}, u")",
       u"List=((Label=\"A\",Extra=(X=1,Y=2)))"},
      {u"(Identifier=Z,List=())", u"(Identifier=Z,List=(", {}, u"))", u"(Identifier=Z,List=())"},
  };
  for (const Case& c : cases) {
    auto list = SplitList(c.value);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->before, c.before);
    EXPECT_EQ(list->entries, c.entries);
    EXPECT_EQ(list->after, c.after);
    EXPECT_EQ(JoinList(*list), c.joined);
  }
}

// Refused are a value without List=, one whose list is never closed, and one with an open quote,
// where the brackets behind "B count as quoted text and the end is never found.
TEST(OptionList, RefusesValuesWithoutACompleteList) {
  for (const std::u16string& value : {std::u16string(u"(Identifier=X,Items=((Label=\"A\")))"),
                                      std::u16string(u"(Identifier=X,List=((Label=\"A\")"),
                                      std::u16string(u"(Identifier=X,List=((Label=\"A\"),(Label=\"B)))")}) {
    EXPECT_FALSE(SplitList(value).has_value());
  }
}

// A missing, an empty and an unclosed label all read as empty, so a caller can't tell them apart.
TEST(OptionList, ReadsLabelsAndFields) {
  EXPECT_EQ(EntryLabel(u"(Next=X)"), u"");
  EXPECT_EQ(EntryLabel(u"(Label=\"\")"), u"");
  EXPECT_EQ(EntryLabel(u"(Label=\"open"), u"");
  EXPECT_EQ(EntryLabel(u"(Label=\"Options\",Next=X)"), u"Options");
  const std::u16string entry = u"(Label=\"A\",Next=MAINMENUOP_None)";
  EXPECT_EQ(EntryValue(entry, "Label"), "A");
  EXPECT_EQ(EntryValue(entry, "Next"), "MAINMENUOP_None");
  EXPECT_EQ(EntryValue(entry, "Missing"), "");
  // Each UTF-16 unit outside ASCII becomes one question mark: three units, three marks.
  EXPECT_EQ(EntryValue(u"(Label=\"\u00e9\u00e8\u4e00\")", "Label"), "???");
  // An unquoted value ends at a comma or bracket, or here simply at the end of the text.
  EXPECT_EQ(EntryValue(u"(Next=Y", "Next"), "Y");
}

// A false flag is changed to true, a missing one is added before the closing bracket, and a true
// one stays. The second call must change nothing, or entries would collect repeated flags.
TEST(OptionList, DisablesAnEntryOnce) {
  struct Case {
    std::u16string entry, want;
  };
  const Case cases[] = {
      {u"(Label=\"A\",bIsDisabled=false)", u"(Label=\"A\",bIsDisabled=true)"},
      {u"(Label=\"A\",bIsDisabled=true)", u"(Label=\"A\",bIsDisabled=true)"},
      {u"(Label=\"JoinPublic\")", u"(Label=\"JoinPublic\",bIsDisabled=true)"},
  };
  for (const Case& c : cases) {
    std::u16string entry = c.entry;
    DisableEntry(entry);
    EXPECT_EQ(entry, c.want);
    DisableEntry(entry);
    EXPECT_EQ(entry, c.want);
  }
}

// DisableLabels returns a function that works on a list of entries, the shape EditScreen takes as
// its callback. Labels must match in full and in case, so "a" and "AB" stay enabled.
TEST(OptionList, DisablesOnlyExactLabels) {
  std::vector<std::u16string> entries = {u"(Label=\"A\")", u"(Label=\"a\")", u"(Label=\"B\")", u"(Label=\"AB\")"};
  DisableLabels({"A", "B"})(entries);
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"(Label=\"A\",bIsDisabled=true)", u"(Label=\"a\")",
                                                  u"(Label=\"B\",bIsDisabled=true)", u"(Label=\"AB\")"}));
}

TEST(OptionList, EditsTheFirstScreenOfAnIdentifierOnly) {
  auto drop_all = [](std::vector<std::u16string>& entries) { entries.clear(); };
  {
    // The first key's identifier merely begins with the one searched for and must be passed over.
    // The callback does nothing, yet the second key loses the space between its entries and is
    // wide, because a match is always written back through JoinList. The third key has the same
    // identifier but comes too late.
    CoalescedSection section = Section("S", {{"AllOptions", u"(Identifier=MAINMENUOP_CampaignStandard,List=((Label=\"A\")))"},
                                             {"AllOptions", u"(Identifier=MAINMENUOP_Campaign,List=((Label=\"A\"), (Label=\"B\")))"},
                                             {"AllOptions", u"(Identifier=MAINMENUOP_Campaign,List=((Label=\"C\")))"}});
    const CoalescedSection before = section;
    EXPECT_TRUE(EditScreen(section, "MAINMENUOP_Campaign", [](auto&) {}));
    EXPECT_EQ(section.keys[0], before.keys[0]);
    EXPECT_EQ(section.keys[1].value.text, u"(Identifier=MAINMENUOP_Campaign,List=((Label=\"A\"),(Label=\"B\")))");
    EXPECT_TRUE(section.keys[1].value.wide);
    EXPECT_EQ(section.keys[2], before.keys[2]);
  }
  {
    // The first screen with the identifier decides: its list is incomplete, so the edit fails and
    // doesn't move on to the intact one behind it.
    CoalescedSection section = Section("S", {{"AllOptions", u"(Identifier=MAINMENUOP_X,List=((Label=\"A\")"},
                                             {"AllOptions", u"(Identifier=MAINMENUOP_X,List=((Label=\"A\")))"}});
    const CoalescedSection before = section;
    EXPECT_FALSE(EditScreen(section, "MAINMENUOP_X", drop_all));
    EXPECT_EQ(section, before);
  }
  {
    // The key name is compared with its case, so "allOptions" isn't searched at all and both calls
    // find nothing.
    CoalescedSection section = Section("S", {{"allOptions", u"(Identifier=MAINMENUOP_X,List=((Label=\"A\")))"}});
    EXPECT_FALSE(EditScreen(section, "MAINMENUOP_X", drop_all));
    EXPECT_FALSE(EditScreen(section, "MAINMENUOP_Y", drop_all));
  }
}

}  // namespace
}  // namespace tolva::menu
