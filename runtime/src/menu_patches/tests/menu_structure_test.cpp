/*
 * Checks how PatchMenuStructure rewrites the option lists of the main menu section and what it
 * records about them. It edits the screens in place, appends the Options and quit rows and returns
 * the quit row's position; the recorded screens and row positions are then read back through free
 * functions, with -1 for a row that doesn't exist. That record is shared between calls, so loops
 * call Reset before setting options and patching again. The last tests cover the mutator list and
 * its texts, which are patched by separate functions.
 */
#include <gtest/gtest.h>

#include "menu_patch_fixture.h"

namespace tolva::menu {
namespace {

using detail::AddPerfectAmmoMutator;
using detail::PatchMenuStructure;
using testing::A;
using testing::Labels;
using testing::Row;
using testing::Screen;
using testing::Section;
using testing::Value;

using Strings = std::vector<std::string>;

class MenuStructure : public testing::MenuPatchTest {};

// Every screen becomes its own AllOptions key, told apart by the identifier inside the value. The
// order given here is also the order in which MenuScreens reports them.
CoalescedSection MainMenuWidget(const std::vector<std::pair<std::string, std::vector<std::u16string>>>& screens) {
  CoalescedSection section{A("DunGame.UIWidget_MainMenu"), {}};
  for (auto& [id, rows] : screens) section.keys.push_back({A("AllOptions"), testing::W(Screen(id, rows))});
  return section;
}

std::vector<std::u16string> Rows(const Strings& labels) {
  std::vector<std::u16string> out;
  for (auto& l : labels) out.push_back(Row(l));
  return out;
}

// On the main menu DLC and Calendar go only while they are at the end, so the rows that stay keep
// their positions: in Campaign, Calendar, Versus the Calendar row survives because Versus follows
// it. On the client menu they are removed wherever they stand, and Quit moves from 3 to 1.
TEST_F(MenuStructure, DropsTrailingDeadRowsAndAppendsOptionsAndQuit) {
  struct Case {
    Strings rows;
    bool remove_unused;
    Strings want;
  };
  const Case cases[] = {
      {{"Campaign", "Versus", "DLC", "Calendar"}, true, {"Campaign", "Versus", "Options", "TolvaQuit"}},
      {{"Campaign", "Calendar", "Versus"}, true, {"Campaign", "Calendar", "Versus", "Options", "TolvaQuit"}},
      {{"Campaign", "DLC", "Calendar"}, false, {"Campaign", "DLC", "Calendar", "Options", "TolvaQuit"}},
      {{"A", "B", "C", "D", "E", "F"}, true, {"A", "B", "C", "D", "E", "F", "Options", "TolvaQuit"}},
      {{"Calendar"}, true, {"Options", "TolvaQuit"}},
  };
  for (const Case& c : cases) {
    Reset();
    Set("menu_remove_unused", c.remove_unused ? "true" : "false");
    CoalescedSection section = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows(c.rows)},
                                               {"MAINMENUOP_ClientMenu", Rows({"Party", "Calendar", "DLC", "Quit"})}});
    const int quit = PatchMenuStructure(section);
    EXPECT_EQ(Labels(Value(section, "MAINMENUOP_MainMenu")), c.want);
    // Options and quit are the last two rows. For the first case, with four rows left, Options is
    // at 2 and quit at 3.
    EXPECT_EQ(quit, static_cast<int>(c.want.size()) - 1);
    EXPECT_EQ(MainMenuOptionsOption(), static_cast<int>(c.want.size()) - 2);
    EXPECT_EQ(Labels(Value(section, "MAINMENUOP_ClientMenu")),
              c.remove_unused ? Strings({"Party", "Quit"}) : Strings({"Party", "Calendar", "DLC", "Quit"}));
    EXPECT_EQ(MainMenuQuitOption(), -1);  // set only once the overlay is mounted
  }
  // Row "A" is at 0, so the added rows are entries 1 and 2. Neither leads to another screen; the
  // quit row differs by its label and bHaltProgression.
  CoalescedSection section = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows({"A"})}});
  PatchMenuStructure(section);
  auto list = detail::SplitList(Value(section, "MAINMENUOP_MainMenu"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->entries[1],
            u"(Label=\"Options\",ImagePath=\"UI_Portraits_D3.Menu.T_Portraits_MenuSections_MainMenu\",Next=MAINMENUOP_None)");
  EXPECT_EQ(list->entries[2],
            u"(Label=\"TolvaQuit\",ImagePath=\"UI_Portraits_D3.Menu.T_Portraits_MenuSections_MainMenu\","
            u"Next=MAINMENUOP_None,bHaltProgression=true)");
  // The rows are now A, Options, TolvaQuit, Options, TolvaQuit, so the last quit row is at 4.
  EXPECT_EQ(PatchMenuStructure(section), 4);  // a second run appends the rows again
}

// The main menu is the condition for the whole patch: the client menu's Calendar row, otherwise
// removed, stays, and no screens are recorded. MAINMENUOP_MainMenuX must not pass for the main
// menu, since the identifier has to match in full.
TEST_F(MenuStructure, WithoutAMainMenuChangesNothing) {
  CoalescedSection section = MainMenuWidget({{"MAINMENUOP_ClientMenu", Rows({"Calendar"})},
                                             {"MAINMENUOP_VS_Competitiveness", Rows({"Recreational"})},
                                             {"MAINMENUOP_MainMenuX", Rows({"A"})}});
  const CoalescedSection before = section;
  EXPECT_EQ(PatchMenuStructure(section), -1);
  EXPECT_EQ(section, before);
  EXPECT_TRUE(MenuScreens().empty());
  EXPECT_EQ(MainMenuOptionsOption(), -1);
}

// Recreational turns into the online row and Competitive disappears, but its gap is filled by the
// last row and not by moving the rest up. In the second case Player takes position 0 from
// Competitive and the online row stays at 1. Without a Recreational row the screen is left alone,
// even online. The mode is compared exactly, so "Online" doesn't count as online.
TEST_F(MenuStructure, OnlineModeReplacesTheMatchmakingRows) {
  struct Case {
    std::string mode;
    Strings versus;
    Strings want_versus;
    int want_versus_index;
  };
  const Case cases[] = {
      {"online", {"Recreational", "Competitive", "Player"}, {"TolvaVersusOnline", "Player"}, 0},
      {"online", {"Competitive", "Recreational", "Player"}, {"Player", "TolvaVersusOnline"}, 1},
      {"online", {"Competitive", "Player"}, {"Competitive", "Player"}, -1},
      {"Online", {"Recreational", "Competitive"}, {"Recreational", "Competitive"}, -1},
      {"offline", {"Recreational", "Player"}, {"Recreational", "Player"}, -1},
  };
  for (const Case& c : cases) {
    Reset();
    Set("network_mode", c.mode.c_str());
    // With this option on, public rows are greyed out or dropped, while the cases outside online
    // mode expect their rows kept.
    Set("menu_coming_soon", "false");
    CoalescedSection section = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows({"A"})},
                                               {"MAINMENUOP_VS_Competitiveness", Rows(c.versus)},
                                               {"MAINMENUOP_Bastion", Rows({"BastionStandard", "X", "BastionStandard"})},
                                               {"MAINMENUOP_Siege", Rows({"Y", "SiegeStandard"})}});
    PatchMenuStructure(section);
    EXPECT_EQ(Labels(Value(section, "MAINMENUOP_VS_Competitiveness")), c.want_versus) << c.mode;
    EXPECT_EQ(VersusOnlineOption(), c.want_versus_index);
    const bool online = c.mode == "online";
    // All matching rows are replaced, not just the first. The recorded position is that of the
    // last one, here 2.
    EXPECT_EQ(Labels(Value(section, "MAINMENUOP_Bastion")),
              online ? Strings({"TolvaBastionOnline", "X", "TolvaBastionOnline"})
                     : Strings({"BastionStandard", "X", "BastionStandard"}));
    EXPECT_EQ(BastionOnlineOption(), online ? 2 : -1);
    // Survival shares its position with Bastion, and Hunt shares its position with Prowl.
    EXPECT_EQ(SurvivalOnlineOption(), BastionOnlineOption());
    EXPECT_EQ(ProwlOnlineOption(), online ? 1 : -1);
    EXPECT_EQ(HuntOnlineOption(), ProwlOnlineOption());
    EXPECT_EQ(MainMenuOptionsOption(), 1);
  }
}

// No mode is set here, so the test also relies on online being the default. The new row takes over
// ImagePath if the old one had it and otherwise goes without, while Next is always replaced.
TEST_F(MenuStructure, OnlineRowsTakeThePictureOfTheRowTheyReplace) {
  CoalescedSection section = MainMenuWidget(
      {{"MAINMENUOP_MainMenu", Rows({"A"})},
       {"MAINMENUOP_VS_Competitiveness", {u"(Label=\"Recreational\",ImagePath=\"P.Q\",Next=X)"}},
       {"MAINMENUOP_Siege", {u"(Label=\"SiegeStandard\",Next=X)"}}});
  PatchMenuStructure(section);
  EXPECT_EQ(Value(section, "MAINMENUOP_VS_Competitiveness"),
            Screen("MAINMENUOP_VS_Competitiveness", {u"(Label=\"TolvaVersusOnline\",ImagePath=\"P.Q\",Next=MAINMENUOP_None)"}));
  EXPECT_EQ(Value(section, "MAINMENUOP_Siege"),
            Screen("MAINMENUOP_Siege", {u"(Label=\"TolvaProwlOnline\",Next=MAINMENUOP_None)"}));
}

// Removal is switched off so that the public rows survive and can be greyed out. Solo isn't a
// public row and stays enabled.
TEST_F(MenuStructure, ComingSoonGreysOutWhatIsLeftOfThePublicRows) {
  Set("network_mode", "offline");
  Set("menu_remove_unused", "false");
  CoalescedSection section = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows({"A"})},
                                             {"MAINMENUOP_CampaignStandard", Rows({"Solo", "CreatePublic", "JoinPublic"})},
                                             {"MAINMENUOP_VS_Competitiveness", Rows({"Recreational", "Competitive"})},
                                             {"MAINMENUOP_Bastion", Rows({"BastionStandard"})}});
  PatchMenuStructure(section);
  const std::vector<MenuScreen> screens = MenuScreens();
  // An ASSERT, because the checks below index into the list.
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(screens[0].identifier, "MAINMENUOP_MainMenu");
  // The recorded screen already contains the appended rows, so the record is taken after the
  // edits.
  EXPECT_EQ(screens[0].options.back().label, "TolvaQuit");
  EXPECT_EQ(screens[0].options.back().next, "MAINMENUOP_None");
  auto disabled = [](const MenuScreen& s) {
    std::vector<bool> out;
    for (auto& o : s.options) out.push_back(o.disabled);
    return out;
  };
  EXPECT_EQ(disabled(screens[1]), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(disabled(screens[2]), (std::vector<bool>{true, true}));
  EXPECT_EQ(disabled(screens[3]), (std::vector<bool>{true}));

  Reset();
  Set("menu_coming_soon", "true");  // removing wins: nothing left to grey out
  // Reset brought menu_remove_unused back to its default, which is on, so JoinPublic is dropped
  // altogether.
  CoalescedSection removed = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows({"A"})},
                                             {"MAINMENUOP_CampaignArcade", Rows({"Solo", "JoinPublic"})}});
  PatchMenuStructure(removed);
  EXPECT_EQ(Labels(Value(removed, "MAINMENUOP_CampaignArcade")), Strings({"Solo"}));
}

// With the add-on the row is written anew: Next leads to the standard campaign screen and
// bIsDisabled is gone. Without it the row must stay exactly as it was, still disabled.
TEST_F(MenuStructure, AddOnCampaignRowOpensTheCampaignWhenMounted) {
  for (bool dlc : {false, true}) {
    Reset();
    Set("dlc_campaign", dlc ? "true" : "false");
    CoalescedSection section = MainMenuWidget(
        {{"MAINMENUOP_MainMenu", Rows({"A"})},
         {"MAINMENUOP_Campaign", {u"(Label=\"Story\")", u"(Label=\"CampaignDLC\",Next=X,bIsDisabled=true)"}}});
    PatchMenuStructure(section);
    EXPECT_EQ(detail::SplitList(Value(section, "MAINMENUOP_Campaign"))->entries[1],
              dlc ? u"(Label=\"CampaignDLC\",Next=MAINMENUOP_CampaignStandard)"
                  : u"(Label=\"CampaignDLC\",Next=X,bIsDisabled=true)");
  }
}

TEST_F(MenuStructure, RecordsScreensAsPatched) {
  // Before the first patch there are no screens, and the row positions read -1.
  EXPECT_TRUE(MenuScreens().empty());
  for (int index : {MainMenuQuitOption(), MainMenuOptionsOption(), VersusOnlineOption(), BastionOnlineOption(),
                    ProwlOnlineOption()}) {
    EXPECT_EQ(index, -1);
  }
  CoalescedSection section = MainMenuWidget({{"MAINMENUOP_MainMenu", Rows({"A"})}, {"MAINMENUOP_Empty", {}}});
  // This value has no List, so it is skipped in the record. Four keys give three screens, which
  // means that a position in MenuScreens isn't a position in the section.
  section.keys.push_back({A("AllOptions"), A("(Identifier=MAINMENUOP_Broken,Items=())")});
  // The flag is present but false, so the value has to be read; its mere presence must not count
  // as disabled.
  section.keys.push_back({A("AllOptions"), A("(Identifier=MAINMENUOP_Off,List=((Label=\"Z\",bIsDisabled=false)))")});
  PatchMenuStructure(section);
  const auto screens = MenuScreens();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1].identifier, "MAINMENUOP_Empty");
  EXPECT_TRUE(screens[1].options.empty());
  EXPECT_EQ(screens[2].identifier, "MAINMENUOP_Off");
  EXPECT_FALSE(screens[2].options[0].disabled);
}

// Unrelated keys before and after the class entries show whether a new entry lands inside the list
// or at the end of the section.
CoalescedSection Mutators(const Strings& classes) {
  CoalescedSection section{A("DunGame.UIWidget_MainMenu"), {{A("AllOptions"), A("x")}}};
  for (auto& c : classes) section.keys.push_back({A("MutatorClassArray"), A(c)});
  section.keys.push_back({A("Other"), A("y")});
  return section;
}

Strings KeyValues(const CoalescedSection& section) {
  Strings out;
  for (auto& k : section.keys) out.push_back(k.value.Ascii());
  return out;
}

// The new class goes right behind BigExplosions. If it is already listed, before or after that
// class, nothing is added or moved. Names are compared with their case, so the lower-case spelling
// isn't found: the entry then goes behind the section's last key, after "y", and a warning is
// logged.
TEST_F(MenuStructure, ListsPerfectAmmoAfterTheBigExplosions) {
  struct Case {
    Strings classes;
    Strings want;
    bool warned;
  };
  const Case cases[] = {
      {{"A", "DunGame.DunMut_BigExplosions", "B"},
       {"x", "A", "DunGame.DunMut_BigExplosions", "DunGame.DunMutator", "B", "y"}, false},
      {{"DunGame.DunMutator", "DunGame.DunMut_BigExplosions"},
       {"x", "DunGame.DunMutator", "DunGame.DunMut_BigExplosions", "y"}, false},
      {{"DunGame.DunMut_BigExplosions", "DunGame.DunMutator"},
       {"x", "DunGame.DunMut_BigExplosions", "DunGame.DunMutator", "y"}, false},
      {{"A", "dungame.dunmut_bigexplosions"}, {"x", "A", "dungame.dunmut_bigexplosions", "y", "DunGame.DunMutator"}, true},
  };
  for (const Case& c : cases) {
    // Each round compares the full log, so it has to start empty.
    log_.sink().clear();
    CoalescedSection section = Mutators(c.classes);
    AddPerfectAmmoMutator(section);
    EXPECT_EQ(KeyValues(section), c.want);
    const std::string warning =
        "[Tolva menu] DunGame.DunMut_BigExplosions is not in the mutator list: Perfect ammo goes last";
    EXPECT_EQ(log_.texts(), c.warned ? Strings{warning} : Strings{});
  }
  // The keys are x at 0, BigExplosions at 1 and the new entry at 2. It must use the same key name
  // as its neighbours to belong to the list.
  CoalescedSection section = Mutators({"DunGame.DunMut_BigExplosions"});
  AddPerfectAmmoMutator(section);
  EXPECT_FALSE(section.keys[2].value.wide);
  EXPECT_EQ(section.keys[2].name.Ascii(), "MutatorClassArray");
}

TEST_F(MenuStructure, PerfectAmmoTextsCoverEveryLanguage) {
  const auto& table = detail::PerfectAmmoTexts();
  EXPECT_EQ(table.size(), 14u);
  for (auto& [code, texts] : table) {
    // The null check comes first and short-circuits, so a missing text fails the test without
    // being read.
    EXPECT_TRUE(texts.name && *texts.name) << code;
    EXPECT_TRUE(texts.info && *texts.info) << code;
  }
  EXPECT_STREQ(table.at("esm").name, table.at("esn").name);
  // Codes without an entry get the English texts, as with the menu tables. The section always has
  // the name before the description, and callers here rely on that order.
  for (const char* code : {"xyz", "", "INT"}) {
    const CoalescedSection section = detail::PerfectAmmoTextsSection(code);
    EXPECT_EQ(section.name.Ascii(), "DunMutator");
    ASSERT_EQ(section.keys.size(), 2u);
    EXPECT_EQ(section.keys[0].name.Ascii(), "MutatorName");
    EXPECT_EQ(section.keys[0].value.Ascii(), "Perfect Ammo");
    EXPECT_EQ(section.keys[1].name.Ascii(), "MutatorInfo");
  }
  const CoalescedSection german = detail::PerfectAmmoTextsSection("deu");
  EXPECT_TRUE(german.keys[1].value.wide);  // "hält"
}

}  // namespace
}  // namespace tolva::menu
