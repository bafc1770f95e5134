/*
 * Runs the menu text patches on small hand-built sections and compares the results with literal
 * values. A language code selects an entry from one of two tables, with English for codes the
 * tables lack, and the patches write those texts into a section in place. Keys are then checked by
 * position, so the order in which a test builds its section is part of the test. Options steer the
 * patches and must be set before the call; the loops over an option call Reset first so that
 * rounds don't build on each other.
 */
#include <gtest/gtest.h>

#include "menu_patch_fixture.h"

namespace tolva::menu {
namespace {

using detail::LocalizedOnlineTexts;
using detail::LocalizedTexts;
using detail::OnlineTextsFor;
using detail::PatchMenuTexts;
using detail::TextsFor;
using testing::A;
using testing::Section;
using Strings = std::vector<std::string>;

class MenuTexts : public testing::MenuPatchTest {};

// The search resumes one character after each hit, not behind it, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The expected codes are in alphabetical order and are compared element by element with the order
// in which the tables iterate. A new language therefore needs an entry in both tables and its
// sorted place in this list.
TEST_F(MenuTexts, BothTablesHoldEveryLanguageWithEveryText) {
  const Strings codes = {"chn", "cze", "deu", "esm", "esn", "fra", "hun", "int", "ita", "jpn", "kor", "pol", "ptb", "rus"};
  Strings menu_codes, online_codes;
  for (auto& [code, t] : LocalizedTexts()) {
    menu_codes.push_back(code);
    for (const char* text : {t.quit, t.quit_tooltip, t.coming_soon, t.dlc_name, t.dlc_tooltip, t.not_installed,
                             t.not_installed_tooltip, t.versus_online, t.versus_online_tooltip, t.bastion_online,
                             t.bastion_online_tooltip, t.prowl_online, t.prowl_online_tooltip}) {
      // Has to be an ASSERT: the next two checks read through the pointer, and an EXPECT would let
      // them run on null.
      ASSERT_NE(text, nullptr) << code;
      EXPECT_NE(*text, 0) << code;
      // A brace would mean a placeholder, and nothing fills placeholders in these texts. The
      // room-lost message checked below is the one text here that carries them.
      EXPECT_EQ(std::string(text).find('{'), std::string::npos) << code;
    }
  }
  for (auto& [code, t] : LocalizedOnlineTexts()) {
    online_codes.push_back(code);
    for (const char* text : {t.unreachable_title, t.unreachable_message, t.show_id, t.join_by_code, t.room_lost_title}) {
      ASSERT_NE(text, nullptr) << code;
      EXPECT_EQ(std::string(text).find('{'), std::string::npos) << code;
    }
    // Exactly once matters because WithPartyOptionNames fills just the first occurrence of a
    // placeholder; a second one would stay in the text.
    EXPECT_EQ(Count(t.room_lost_message, "{joinable}"), 1u) << code;
    EXPECT_EQ(Count(t.room_lost_message, "{invite}"), 1u) << code;
  }
  EXPECT_EQ(menu_codes, codes);
  EXPECT_EQ(online_codes, codes);
}

// A known code must reach its own entry, while a code that isn't a key, including the empty one,
// ends in English instead of failing. The table keys are lower case, so "INT" takes the fallback
// as well. The fields are C strings, hence STREQ, which compares characters and not pointers.
TEST_F(MenuTexts, UnknownLanguagesGetEnglish) {
  EXPECT_STREQ(TextsFor("kor").quit, LocalizedTexts().at("kor").quit);
  for (const char* code : {"xyz", "", "INT"}) {
    EXPECT_STREQ(TextsFor(code).quit, "Quit Game");
    EXPECT_STREQ(OnlineTextsFor(code).show_id, "SHOW ID");
  }
}

TEST_F(MenuTexts, CampaignEntryFollowsTheAddOnOption) {
  for (bool dlc : {false, true}) {
    Reset();
    Set("dlc_campaign", dlc ? "true" : "false");
    // CampaignDLC is listed twice on purpose: the patch has to rewrite both entries and not stop
    // at the first match, which the check on keys[2] proves.
    CoalescedSection section = Section("MainMenu", {{"CampaignDLC", u"Old"}, {"TOOLTIP_CampaignDLC", u"Old tip"},
                                                    {"CampaignDLC", u"Again"}});
    PatchMenuTexts(section, TextsFor("int"));
    EXPECT_EQ(section.keys[0].value.Ascii(), dlc ? "Ashen Veil" : "Not Installed");
    EXPECT_EQ(section.keys[1].value.Ascii(), dlc ? "Play the Ashen Veil campaign."
                                                 : "Add Ashen Veil from the launcher (Installation, Downloadable "
                                                   "content) to play it.");
    EXPECT_EQ(section.keys[2].value.Ascii(), section.keys[0].value.Ascii());
    EXPECT_FALSE(section.keys[0].value.wide);
  }
}

// The suffix is added to whatever text the section already holds, so "Join Public" becomes "Join
// Public (coming soon)" with the option on and stays as it is with the option off. Keys that
// aren't online entries keep their value either way.
TEST_F(MenuTexts, ComingSoonMarksTheOnlineEntries) {
  for (bool coming_soon : {false, true}) {
    Reset();
    Set("menu_coming_soon", coming_soon ? "true" : "false");
    CoalescedSection section{A("MainMenu"), {}};
    section.keys.push_back({A("JoinPublic"), A("Join Public")});
    // An empty value that carries the empty marker. With the option on the patch has to clear the
    // marker; with it off the marker must survive.
    section.keys.push_back({A("Competitive"), CoalescedString{u"", false, true}});
    section.keys.push_back({A("Other"), A("Keep")});
    PatchMenuTexts(section, TextsFor("int"));
    EXPECT_EQ(section.keys[0].value.Ascii(), coming_soon ? "Join Public (coming soon)" : "Join Public");
    EXPECT_FALSE(section.keys[0].value.wide);
    EXPECT_EQ(section.keys[1].value.empty_marker, !coming_soon);
    EXPECT_EQ(section.keys[2].value.Ascii(), "Keep");
  }
  // There is no Reset here: the last round of the loop left menu_coming_soon on, and this part
  // depends on it. The Japanese suffix turns a narrow value wide, while the original text and a
  // space stay in front.
  CoalescedSection section{A("MainMenu"), {{A("SiegeStandard"), A("Siege")}}};
  PatchMenuTexts(section, TextsFor("jpn"));
  EXPECT_TRUE(section.keys[0].value.wide);
  EXPECT_TRUE(section.keys[0].value.text.starts_with(u"Siege "));
}

// The patch doesn't look for entries it added before, so patching one section twice doubles them:
// 8 keys after the first run, 16 after the second. Each entry is followed by its tooltip and the
// quit pair comes last, at positions 6 and 7.
TEST_F(MenuTexts, AppendsThePortsEntriesEveryRun) {
  CoalescedSection section{A("MainMenu"), {}};
  PatchMenuTexts(section, TextsFor("int"));
  const Strings names = {"TolvaVersusOnline", "TOOLTIP_TolvaVersusOnline", "TolvaBastionOnline",
                         "TOOLTIP_TolvaBastionOnline", "TolvaProwlOnline", "TOOLTIP_TolvaProwlOnline",
                         "TolvaQuit", "TOOLTIP_TolvaQuit"};
  Strings got;
  for (auto& k : section.keys) got.push_back(k.name.Ascii());
  EXPECT_EQ(got, names);
  EXPECT_EQ(section.keys[6].value.Ascii(), "Quit Game");
  EXPECT_EQ(section.keys[7].value.Ascii(), "Close Dunmere 3 and return to the desktop.");
  PatchMenuTexts(section, TextsFor("int"));
  EXPECT_EQ(section.keys.size(), 16u);
}

// Width is counted per UTF-16 unit, with 2 for wide ones. "パーティー:" is five wide units and a colon,
// 5 * 2 + 1 = 11. The single-unit cases pin the edges: U+1100 and U+FFDC count 2, their outer
// neighbours U+10FF and U+FFDD count 1. U+1F600 is stored as two surrogates, each counted as wide,
// which gives 4.
TEST_F(MenuTexts, TitleWidthCountsWideCharactersTwice) {
  struct Case {
    std::u16string text;
    std::size_t want;
  };
  const Case cases[] = {{u"PARTY:", 6},    {u"パーティー:", 11}, {u"隊伍：", 6},     {u"", 0},
                        {u"\u10FF", 1},    {u"\u1100", 2},       {u"\uFFDC", 2},     {u"\uFFDD", 1},
                        {u"\U0001F600", 4}};
  for (const Case& c : cases) EXPECT_EQ(detail::TitleWidth(c.text), c.want);
}

// The friends title sets the longest width; the other title, "NO", is 2 wide and never decides in
// the tests that use this panel.
CoalescedSection Panel(const std::u16string& prefix, std::size_t longest) {
  return Section("UIWidget_SmallPartyPanel", {{"PPTitlePartyType", prefix},
                                              {"PPTitleFriends", std::u16string(longest, u'F')},
                                              {"PPTitleNoParty", u"NO"}});
}

// What counts is the prefix plus the longest title. "PARTY STATUS" is 12 wide: with 17 the sum is
// 29 and it stays, with 18 it is 30 and the short "PARTY:" takes over. That one is 6 wide, so a
// title of 24 reaches 30 again and leaves a single space. "xyz" has no short prefix and goes
// straight to the space; "GROUPE :" with 18 makes 26 and fits.
TEST_F(MenuTexts, ShortensThePartyPrefixOnlyWhenTheTitleIsTooWide) {
  struct Case {
    std::string language;
    std::size_t longest;
    std::string want;
  };
  const Case cases[] = {{"int", 17, "PARTY STATUS"}, {"int", 18, "PARTY:"}, {"int", 24, " "},
                        {"xyz", 18, " "},            {"fra", 18, "GROUPE :"}};
  for (const Case& c : cases) {
    // The checks below compare the whole log, so lines from the round before would make them fail.
    log_.sink().clear();
    CoalescedSection section = Panel(u"PARTY STATUS", c.longest);
    PatchPartyPanelTitle(section, c.language);
    EXPECT_EQ(section.keys[0].value.Ascii(), c.want);
    if (c.want == "PARTY STATUS") {
      EXPECT_TRUE(log_.texts().empty());
    } else {
      EXPECT_EQ(log_.texts(), Strings{"[Tolva menu] Party panel title in " + c.language + ": \"PARTY STATUS\" becomes \"" +
                                      c.want + "\" so the longest fits"});
    }
  }
  // Without a prefix key there is nothing to shorten, so even a title of 40 leaves the section
  // untouched.
  CoalescedSection no_prefix = Section("UIWidget_SmallPartyPanel", {{"PPTitleFriends", std::u16string(40, u'F')}});
  const CoalescedSection before = no_prefix;
  PatchPartyPanelTitle(no_prefix, "int");
  EXPECT_EQ(no_prefix, before);
  // When the sole title behind the prefix is empty, the prefix stays, although at 40 it is wider
  // than the sums that fail above.
  CoalescedSection empty_types = Section("UIWidget_SmallPartyPanel", {{"PPTitlePartyType", std::u16string(40, u'P')},
                                                                      {"PPTitleInvite", u""}});
  const CoalescedSection before_empty = empty_types;
  PatchPartyPanelTitle(empty_types, "int");
  EXPECT_EQ(empty_types, before_empty);
}

// Each placeholder is filled once, at its first occurrence; the second {joinable} stays as literal
// text.
TEST_F(MenuTexts, FillsThePartyOptionNamesIntoTheRoomLostMessage) {
  PartyOptionNames names{A("Joinable"), A("Invite Only")};
  EXPECT_EQ(detail::WithPartyOptionNames("{joinable}/{joinable} or {invite}", names).Ascii(),
            "Joinable/{joinable} or Invite Only");
  // An option name that is empty leaves its placeholder standing and doesn't cut a hole into the
  // sentence.
  PartyOptionNames no_joinable{{}, A("Invite")};
  EXPECT_EQ(detail::WithPartyOptionNames("{joinable} {invite}", no_joinable).Ascii(), "{joinable} Invite");
  // One wide name is enough to make the whole message wide, even if the template and the other
  // name are narrow.
  PartyOptionNames wide{testing::W(u"Öffentlich"), A("Einladung")};
  const CoalescedString result = detail::WithPartyOptionNames("{joinable} or {invite}", wide);
  EXPECT_TRUE(result.wide);
  EXPECT_EQ(result.text, u"Öffentlich or Einladung");
}

// Two different title keys receive the same text, and the message about a failed room quotes the
// party option names passed in by the caller. The unrelated last key must stay as it was.
TEST_F(MenuTexts, ReplacesTheConsoleMessagesWithVastrels) {
  CoalescedSection section = Section("MessageBoxErrorStrings", {{"NeedGoldTier_Title", u"Gold"},
                                                                {"SignedOut_Title", u"Signed out"},
                                                                {"NeedGoldTierFunctionality_Message", u"Buy gold"},
                                                                {"InviteHandlingFailed_Title", u"Failed"},
                                                                {"InviteHandlingFailed_Message", u"Failed long"},
                                                                {"Other", u"Keep"}});
  PatchOnlineMessages(section, "int", PartyOptionNames{A("Joinable"), A("Invite Only")});
  EXPECT_EQ(section.keys[0].value.Ascii(), "Cannot play online on Vastrel");
  EXPECT_EQ(section.keys[1].value.Ascii(), "Cannot play online on Vastrel");
  EXPECT_TRUE(section.keys[2].value.Ascii().starts_with("Online play needs a connection to Vastrel"));
  EXPECT_EQ(section.keys[3].value.Ascii(), "No connection to the Vastrel room");
  EXPECT_EQ(section.keys[4].value.Ascii(),
            "The Vastrel room could not be created, joined or kept open, so the game stays in Local. To try again, "
            "choose Joinable or Invite Only in the party options.");
  EXPECT_EQ(section.keys[5].value.Ascii(), "Keep");

  // A button text is one character in the controller font followed by the label. The label comes
  // from the language's table, while the font part is fixed per button.
  CoalescedSection buttons = Section("UIScene_WhatsUp", {{"InviteDunsButtonActive", u"a"},
                                                         {"InvitePartyButtonActive", u"b"}});
  PatchManageInviteButtons(buttons, "deu");
  EXPECT_EQ(buttons.keys[0].value.Ascii(), "<Font:$ControllerFont>_</Font> ID ZEIGEN");
  EXPECT_EQ(buttons.keys[1].value.Ascii(), "<Font:$ControllerFont>`</Font> MIT CODE BEITRETEN");
}

}  // namespace
}  // namespace tolva::menu
