/*
 * Checks the model that follows the front end's menu from the script calls the game makes, and the
 * commands that steer the menu by pad with the help of that model. The tests build guest calls of
 * the followed functions and hand them to NoteDebugMenuCall, which updates screen, cursor, history
 * and counters. A command presses buttons through the fake pad, and on_press plays the game's part
 * by feeding such calls back, so press, reaction and check all happen inside one command. The
 * clock is faked too, so timeouts cost no real waiting.
 */
#include <gmock/gmock.h>

#include "debug_fixture.h"
#include "script/hooks.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
namespace ds = debug_script;
using script::DebugMenuState;
using script::DebugMenuStep;

// The front end's scene with the three functions whose calls the model follows.
class DebugMenuTest : public DebugTest {
 protected:
  DebugMenuTest() {
    // The base fixture leaves scripts inactive, and the model ignores calls in that state, so this
    // has to be switched on before a test notes anything.
    ds::testing::SetActive(true);
    std::uint32_t front_end = g.Class("UIScene_FrontEnd");
    changed = g.Function(g.Class("UIList"), {.name = "SelectedIndexChangedNotify"});
    popped = g.Function(front_end, {.name = "Callback_MenuOptionWasPopped",
                                    .params = {{.name = "SelectionIndex", .kind = "FloatProperty"}}});
    selection = g.Function(front_end, {.name = "HandleMenuSelection",
                                       .params = {{.name = "ParentScreen", .kind = "ByteProperty", .element_size = 1},
                                                  {.name = "SelectedOption", .kind = "IntProperty"},
                                                  {.name = "bIsSimulating", .kind = "BoolProperty", .mask = 1}}});
    scene = g.Object(front_end, "UIScene_FrontEnd_0");
    // Time passes only when the commands sleep.
    script::testing::SetDebugMenuClock(
        {[this] { return now; }, [this](std::chrono::steady_clock::duration d) { now += d; }});
    // The entries cover the kinds of link the tests need: to a screen in this list, empty, and to
    // names that no screen here has (MAINMENUOP_None, MAINMENUOP_Missing). The first entry of
    // MAINMENUOP_Campaign is greyed out, which leaves the model unsure where the cursor starts
    // there.
    debug_fakes().screens = {
        {"MAINMENUOP_MainMenu",
         {{"Campaign", "MAINMENUOP_Campaign"}, {"Versus", "MAINMENUOP_Versus"}, {"Options", ""}, {"Quit", ""}}},
        {"MAINMENUOP_Campaign", {{"Continue", "MAINMENUOP_None", true}, {"New campaign", "MAINMENUOP_CampaignStandard"}}},
        {"MAINMENUOP_Versus", {{"Quick match", ""}, {"Custom", "MAINMENUOP_Missing"}}},
        {"MAINMENUOP_CampaignStandard", {{"Act 1", ""}}},
    };
  }

  // The call carries no index or direction. The model takes the direction from the press field,
  // which a command sets before it presses and clears afterwards; a test that calls this on its
  // own has to set press itself.
  void Moved() {
    ScriptCall c = g.Call(changed, scene);
    script::NoteDebugMenuCall(base, changed, c.frame);
  }
  void Popped(float index) {
    ScriptCall c = g.Call(popped, scene);
    g.Put<float>(c.locals, index);
    script::NoteDebugMenuCall(base, popped, c.frame);
  }
  // The parameters lie four bytes apart although the first is a single byte: ParentScreen at 0,
  // SelectedOption at 4, bIsSimulating at 8.
  void Selected(std::uint8_t parent, std::int32_t option, bool simulating = false) {
    ScriptCall c = g.Call(selection, scene);
    g.Put<std::uint8_t>(c.locals, parent);
    g.Put<std::int32_t>(c.locals + 4, option);
    g.Put<std::uint32_t>(c.locals + 8, simulating ? 1 : 0);
    script::NoteDebugMenuCall(base, selection, c.frame);
  }
  // The game's own answer to the pad: the list moves, A chooses the cursor's entry.
  void GameFollowsThePad() {
    // Runs inside QueueScriptedPadInput, so the model has already changed when the command looks
    // at it after the press. A reads the cursor at that moment, so it chooses whatever entry the
    // moves before it have reached.
    debug_fakes().on_press = [this](const std::string& button) {
      if (button == "down" || button == "up") Moved();
      if (button == "a") Selected(0, script::testing::DebugMenu().cursor);
      if (button == "b") Popped(0);
    };
  }
  std::vector<std::string> Buttons() {
    std::vector<std::string> out;
    for (const auto& press : debug_fakes().presses) out.push_back(press.buttons.at(0));
    return out;
  }
  ds::Error Menu(std::vector<std::string> positional, std::map<std::string, std::string> named = {}) {
    return script::DebugMenuSelect({.positional = std::move(positional), .named = std::move(named)});
  }

  std::uint32_t changed = 0, popped = 0, selection = 0, scene = 0;
  std::chrono::steady_clock::time_point now{};
};

TEST_F(DebugMenuTest, FollowsMovesChoicesAndStepsBack) {
  DebugMenuState state = script::testing::DebugMenu();
  // With press at 1, each notification moves the cursor one entry down; the commands set this
  // field themselves.
  state.press = 1;
  script::testing::SetDebugMenu(state);
  Moved();
  Moved();
  Moved();
  Moved();  // wraps around four entries
  EXPECT_EQ(script::testing::DebugMenu().cursor, 0);
  EXPECT_EQ(script::testing::DebugMenu().moves, 4);

  // This also ties the guest's number 7 to MAINMENUOP_MainMenu, the screen the model is on. The
  // later simulated choice with parent 7 depends on that.
  Selected(7, 0);  // Campaign: its first entry is greyed out
  state = script::testing::DebugMenu();
  EXPECT_EQ(state.screen, "MAINMENUOP_Campaign");
  EXPECT_EQ(state.cursor, -1);
  EXPECT_EQ(state.selections, 1);
  EXPECT_THAT(state.history, ElementsAre(DebugMenuStep{"MAINMENUOP_MainMenu", 0}));
  EXPECT_EQ(Menu({"New campaign"}),
            "where the cursor is on MAINMENUOP_Campaign is not known (its first option is greyed out): use pad steps here");

  // A simulated choice follows the link but counts nothing and leaves the cursor.
  Selected(9, 1, true);
  state = script::testing::DebugMenu();
  EXPECT_EQ(state.screen, "MAINMENUOP_CampaignStandard");
  EXPECT_EQ(state.cursor, -1);
  EXPECT_EQ(state.selections, 1);
  // The guest's number of a known screen puts the model back on it before the choice.
  Selected(7, 0, true);
  EXPECT_EQ(script::testing::DebugMenu().screen, "MAINMENUOP_Campaign");

  // The index arrives as a float and is rounded: 2.6 gives option 3, where cutting off the
  // fraction would give 2. The model is on its first screen again, so no history is left.
  Popped(2.6f);
  state = script::testing::DebugMenu();
  EXPECT_EQ(state.screen, "MAINMENUOP_MainMenu");
  EXPECT_TRUE(state.history.empty());
  EXPECT_EQ(state.cursor, 3);
  EXPECT_EQ(state.pops, 1);

  // Nothing is followed while no script runs.
  ds::testing::SetActive(false);
  Popped(1);
  EXPECT_EQ(script::testing::DebugMenu().pops, 1);
}

TEST_F(DebugMenuTest, ChoosesTheShorterWayAroundPastNoGreyedOutEntry) {
  struct Case {
    int cursor;
    std::string label;
    bool grey_second;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {0, "Quit", false, {"up", "a"}},             // down 3, up 1
      {1, "quit", false, {"down", "down", "a"}},   // down 2, up 2: the tie goes down
      {0, "Options", true, {"up", "up", "a"}},     // the way down passes a greyed-out entry
      {2, "Options", false, {"a"}},
  };
  // Without this reaction the cursor would never move and each command would give up after its
  // first direction.
  GameFollowsThePad();
  for (const Case& c : cases) {
    debug_fakes().presses.clear();
    // The screens stay the same object from case to case, so the flag is written in both
    // directions and the third case's grey entry does not reach the fourth.
    debug_fakes().screens[0].options[1].disabled = c.grey_second;
    DebugMenuState state;
    // A fresh state is on the main menu, so the press and last_option checked below come from this
    // case's command alone.
    state.cursor = c.cursor;
    script::testing::SetDebugMenu(state);
    EXPECT_EQ(Menu({c.label}), "") << c.label;
    EXPECT_EQ(Buttons(), c.buttons) << c.label;
    state = script::testing::DebugMenu();
    EXPECT_EQ(state.press, 0);
    EXPECT_EQ(state.last_option, c.label == "Quit" || c.label == "quit" ? 3 : 2);
  }
  EXPECT_TRUE(debug_fakes().presses.back().hold_seconds == 0.06);
}

TEST_F(DebugMenuTest, RefusesWhatItCannotReachAndSaysWhy) {
  debug_fakes().screens[0].options[1].disabled = true;
  // Options is entry 2. From entry 0 the way down passes entry 1 and the way up passes entry 3, so
  // greying out both closes it off while it stays enabled itself.
  debug_fakes().screens[0].options[3].disabled = true;
  struct Case {
    std::vector<std::string> positional;
    std::string reply;
  };
  const Case cases[] = {
      {{}, "menu needs an option's label (list_menu shows them)"},
      {{"Arcade"}, "'Arcade' is not an option of MAINMENUOP_MainMenu (Campaign, Versus, Options, Quit)"},
      {{"versus"}, "'Versus' is greyed out in MAINMENUOP_MainMenu"},
      {{"Options"}, "'Options' is behind greyed-out options of MAINMENUOP_MainMenu either way: use pad steps here"},
  };
  for (const Case& c : cases) EXPECT_EQ(Menu(c.positional), c.reply);
  // Each refusal above is decided from the model alone, before the pad is touched.
  EXPECT_TRUE(debug_fakes().presses.empty());

  // The game does not react: three presses, then the reply, with the press direction cleared.
  debug_fakes().screens[0].options[1].disabled = false;
  EXPECT_EQ(Menu({"Versus"}),
            "the cursor did not move from option 0 of MAINMENUOP_MainMenu: is the main menu the screen on top? "
            "(list_screens)");
  EXPECT_THAT(Buttons(), ElementsAre("down", "down", "down"));
  EXPECT_EQ(script::testing::DebugMenu().press, 0);

  // The pad's own reply is handed on as the command's result, in place of the message about a
  // cursor that did not move.
  debug_fakes().pad_reply = "no scripted pad";
  EXPECT_EQ(Menu({"Versus"}), "no scripted pad");

  debug_fakes().screens.clear();
  EXPECT_EQ(Menu({"Versus"}), "the main menu's definition is not known (the menus were not patched)");
}

TEST_F(DebugMenuTest, LaterLabelOfTheSameTextIsTheTargetAndTheChoiceIsChecked) {
  // Entries 0 and 3 now both match, since labels are compared without regard to case. Entry 3
  // wins, and from entry 0 it is one step up; had entry 0 won, the command would have pressed only
  // A.
  debug_fakes().screens[0].options[3].label = "campaign";
  GameFollowsThePad();
  EXPECT_EQ(Menu({"CAMPAIGN"}), "");
  EXPECT_THAT(Buttons(), ElementsAre("up", "a"));

  // A choice the game makes elsewhere.
  debug_fakes().screens[0].options[3].label = "Quit";
  script::testing::ResetDebugMenu();
  debug_fakes().presses.clear();
  // After the reset the cursor is on entry 0, the wanted one, so the first press is already A. The
  // reaction reports entry 1 instead, which the command has to notice.
  debug_fakes().on_press = [this](const std::string&) { Selected(0, 1); };
  EXPECT_EQ(Menu({"Campaign"}), "the game chose option 1 of MAINMENUOP_MainMenu instead of 'Campaign' (option 0 of MAINMENUOP_MainMenu)");

  // No choice at all: three presses of A, each waiting a third of the timeout.
  script::testing::ResetDebugMenu();
  debug_fakes().presses.clear();
  debug_fakes().on_press = nullptr;
  // The fake clock adds up the command's sleeps. Three waits of one second make the lower bound of
  // 3 s; the 200 ms above it leave room for the presses and the polling.
  auto before = now;
  EXPECT_EQ(Menu({"Campaign"}, {{"timeout", "3"}}), "the game reported no choice after A on 'Campaign' of MAINMENUOP_MainMenu");
  EXPECT_THAT(Buttons(), ElementsAre("a", "a", "a"));
  EXPECT_GE(now - before, std::chrono::seconds(3));
  EXPECT_LT(now - before, std::chrono::milliseconds(3200));
}

TEST_F(DebugMenuTest, StepsBackListsAndChecksTheScreen) {
  EXPECT_EQ(script::DebugMenuBack({}),
            "the menu is on its first screen (MAINMENUOP_MainMenu): nowhere to go back to");
  // Entry 1 of the main menu leads to MAINMENUOP_Versus and leaves one step in the history, which
  // the JSON and the step back below rely on.
  Selected(0, 1);
  GameFollowsThePad();
  // The screen may be given without the MAINMENUOP_ prefix and in any case.
  EXPECT_EQ(script::DebugExpectMenu({.positional = {"versus"}}), "");
  EXPECT_EQ(script::DebugExpectMenu({.positional = {"Campaign"}}), "the menu is on MAINMENUOP_Versus, not Campaign");
  EXPECT_EQ(script::DebugExpectMenu({}), "expect_menu needs a screen (MainMenu, Campaign, CampaignStandard...)");

  DebugMenuState state = script::testing::DebugMenu();
  EXPECT_EQ(script::DebugMenuJson(state, debug_fakes().screens),
            "{\"seconds\": 0.0, \"screen\": \"MAINMENUOP_Versus\", \"cursor\": 0, \"options\": ["
            "{\"label\": \"Quick match\", \"next\": \"\", \"disabled\": false}, "
            "{\"label\": \"Custom\", \"next\": \"MAINMENUOP_Missing\", \"disabled\": false}], "
            "\"history\": [{\"screen\": \"MAINMENUOP_MainMenu\", \"option\": 1}]}");
  // A link to a screen the definition lacks goes nowhere.
  Selected(5, 1);
  EXPECT_EQ(script::testing::DebugMenu().screen, "MAINMENUOP_Versus");
  EXPECT_EQ(script::DebugListMenu({}), "");
  EXPECT_TRUE(log.Contains("[Tolva debug script] Menu: MAINMENUOP_Versus with the cursor on option 0 (Quick match, Custom)"));

  // A single B reaches the main menu, which also shows that the choice with the missing screen
  // added no step to the history.
  EXPECT_EQ(script::DebugMenuBack({}), "");
  EXPECT_THAT(Buttons(), ElementsAre("b"));
  EXPECT_EQ(script::testing::DebugMenu().screen, "MAINMENUOP_MainMenu");

  // With no reaction, the press goes out but no pop is noted, so the command reports that instead
  // of taking the step back for granted.
  debug_fakes().on_press = nullptr;
  Selected(0, 1);
  EXPECT_EQ(script::DebugMenuBack({}),
            "the game reported no back after B: is the main menu the screen on top? (list_screens)");
}

}  // namespace
}  // namespace tolva::testing
