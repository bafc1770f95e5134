// The front end's menus following the port's changes: main menu entries,
// the Versus online entry, the options categories and Video list, the
// credits button and the keyboard's Start.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script_fixture.h"
#include "testing/script_menus.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using rex::input::mnk::StartKey;

using FrontEndMenusTest = ScriptTest;

TEST_F(FrontEndMenusTest, OpensTheOptionsFromTheMainMenusEntry) {
  std::uint32_t cls = g.Class("UIScene_MainMenu");
  // The one-byte ParentScreen is followed by padding, so the parameters lie at locals, locals + 4
  // and locals + 8. The writes below rely on these offsets.
  std::uint32_t select = g.Function(
      cls, {.name = "HandleMenuSelection",
            .params = {{.name = "ParentScreen", .kind = "ByteProperty", .element_size = 1},
                       {.name = "SelectedOption"},
                       {.name = "bIsSimulating", .kind = "BoolProperty", .mask = 1}}});
  ScriptCall call = g.Call(select, g.Object(cls, "Main"));
  fakes().main_menu_options = 3;
  g.Put<std::uint8_t>(call.locals, 1);  // the main menu's Options entry
  g.Put<std::uint32_t>(call.locals + 4, 3);
  Dispatch(call);  // no Callback_StartButtonPressed
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva menus] Callback_StartButtonPressed not found; the Options option does nothing"));

  // Added only after the first dispatch has failed to find it, so the second one also shows that
  // the failed lookup was not remembered.
  std::uint32_t start = g.Function(cls, {.name = "Callback_StartButtonPressed", .params = {{.name = "ControllerId"}}});
  // Any value but the expected 2 will do here; it shows up if the body never runs.
  std::uint32_t pad = 9;
  // r4 holds the callee's frame. The word at kFrameLocals in it is the address of the locals,
  // whose first word is ControllerId.
  bodies.On(kScriptBody, start, [&](PPCContext& ctx, std::uint8_t* base) {
    pad = script::LoadU32(base, script::LoadU32(base, ctx.r4.u32 + kFrameLocals));
  });
  // The callback must be given the controller stored here, as the selection itself carries none.
  script::g_front_end_controller.store(2);
  calls().clear();
  Dispatch(call);
  EXPECT_EQ(pad, 2u);
  EXPECT_THAT(CallsOf({"body"}), IsEmpty());  // the game's does not run
  EXPECT_TRUE(log.Contains("[Tolva menus] Opening the Options from the main menu"));
}

// The port's online entry sits at option 2 of the Versus menu, which is parent screen 11. Choosing
// it must open the port's menu, and later options must reach the game one higher than the player
// sees them.
TEST_F(FrontEndMenusTest, ShiftsTheVersusMenusEntriesAfterTheOnlineOne) {
  std::uint32_t cls = g.Class("UIScene_MainMenu");
  std::uint32_t select = g.Function(
      cls, {.name = "HandleMenuSelection",
            .params = {{.name = "ParentScreen", .kind = "ByteProperty", .element_size = 1},
                       {.name = "SelectedOption"},
                       {.name = "bIsSimulating", .kind = "BoolProperty", .mask = 1}}});
  ScriptCall call = g.Call(select, g.Object(cls, "Main"));
  fakes().versus_online = 2;
  struct Case {
    std::uint8_t parent;
    std::uint32_t option, simulated;
    std::vector<std::string> calls;
    // SelectedOption as it stands in the frame after the dispatch, since the hook rewrites the
    // number in place.
    std::uint32_t game_sees;
  };
  // Option 3 becomes the game's 4, and a replayed 5 becomes 6. Option 1 lies before the entry and
  // keeps its number, as does option 3 under another parent screen. A replayed 2 opens nothing: it
  // goes to the game's body as it is.
  const Case cases[] = {
      {11, 2, 0, {"VersusOnlineMenu(0)"}, 2},
      {11, 3, 0, {"body"}, 4},
      {11, 1, 0, {"body"}, 1},
      {11, 2, 1, {"body"}, 2},
      {11, 5, 1, {"body"}, 6},
      {1, 3, 0, {"body"}, 3},
  };
  for (const Case& c : cases) {
    calls().clear();
    // The frame is reused and the last round may have changed its option, so all three parameters
    // are written anew.
    g.Put<std::uint8_t>(call.locals, c.parent);
    g.Put<std::uint32_t>(call.locals + 4, c.option);
    g.Put<std::uint32_t>(call.locals + 8, c.simulated);
    Dispatch(call);
    EXPECT_EQ(CallsOf({"VersusOnlineMenu", "body"}), c.calls) << c.option;
    EXPECT_EQ(g.Get<std::uint32_t>(call.locals + 4), c.game_sees) << c.option;
  }
  EXPECT_TRUE(log.Contains("[Tolva online] Versus' menu: option 3 is the game's 4"));
  EXPECT_TRUE(log.Contains("[Tolva online] Versus' menu: option 5 is the game's 6 (replayed)"));

  // With -1 there is no online entry, so the very choice that opened the menu in the first case is
  // now left to the game.
  fakes().versus_online = -1;
  g.Put<std::uint8_t>(call.locals, 11);
  g.Put<std::uint32_t>(call.locals + 4, 2);
  g.Put<std::uint32_t>(call.locals + 8, 0);
  EXPECT_FALSE(script::VersusMenuChoice(base, call.frame));
}

// Both expectations list everything recorded, so the second request must neither call the handler
// again nor add a log line.
TEST_F(FrontEndMenusTest, CallsTheQuitHandlerOncePerRun) {
  script::RequestQuit();
  script::RequestQuit();
  EXPECT_THAT(calls(), ElementsAre("Quit"));
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva menu] Quit Game chosen"));
}

// Callback_MenuOptionSelected's comparisons of its first parameter with 5, then 1.
class CategoryListTest : public ScriptTest {
 protected:
  // Built in two steps, because the comparisons contain the address of the parameter, which exists
  // only once the function does. The 64 filler bytes reserve the room; the real code takes 30 of
  // them. With `with_one` false the second comparison is a different one, which the patch must not
  // accept.
  std::uint32_t MenuOptionSelected(bool with_one = true) {
    std::uint32_t cls = g.Class("UIScene_Options");
    std::uint32_t placeholder = g.Function(cls, {.name = "Callback_MenuOptionSelected", .params = {{.name = "SelectedOption"}},
                                                 .bytecode = std::vector<std::uint8_t>(64, 0x0B)});
    std::uint32_t param = g.Get<std::uint32_t>(placeholder + 0x44);
    // A comparison is 12 bytes long: the parameter's address is in bytes 6 to 9, high byte first
    // as guest memory holds it, and `a` and `b` are the last two.
    auto compare = [&](std::uint8_t a, std::uint8_t b) {
      return std::vector<std::uint8_t>{0x9A, 0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(param >> 24),
                                       static_cast<std::uint8_t>(param >> 16), static_cast<std::uint8_t>(param >> 8),
                                       static_cast<std::uint8_t>(param), a, b};
    };
    std::vector<std::uint8_t> code = {0x07, 0x10, 0x00};
    // The pieces follow the 3 opening bytes, so the first comparison starts at byte 3 and, after
    // 12 bytes and the 2 between them, the second starts at 17. The test below reads fixed
    // positions, so a change of any length here moves them.
    for (auto& piece : {compare(0x2C, 5), std::vector<std::uint8_t>{0x16, 0x07}, with_one ? compare(0x26, 0x16) : compare(0x2C, 7)}) {
      code.insert(code.end(), piece.begin(), piece.end());
    }
    code.push_back(0x16);
    g.PutBytes(g.Bytecode(placeholder), code);
    // The stored size must follow the new code, or the filler behind it would count as script.
    g.Put<std::uint32_t>(placeholder + 0x50, static_cast<std::uint32_t>(code.size()));
    size = static_cast<std::uint32_t>(code.size());
    return placeholder;
  }
  std::uint32_t size = 0;
};

TEST_F(CategoryListTest, MakesTheCategoriesFromControllerOnAndVideoShowTheirLists) {
  struct Case {
    bool graphics_menu;
    bool with_one;
    std::vector<std::uint8_t> first, second;
    std::string log;
  };
  // The first comparison changes in each case, its leading byte from 0x9A to 0x99 and its constant
  // from 5 to 4. The second changes only when the graphics menu is off: 0x26 becomes 0x17. In the
  // last case it is not the expected one, so it keeps its bytes and the log says so.
  const Case cases[] = {
      {false, true, {0x99, 0x2C, 4}, {0x9A, 0x17, 0x16},
       "[Tolva options] Video shows its list; the categories from Controller on open menus of ours"},
      {true, true, {0x99, 0x2C, 4}, {0x9A, 0x26, 0x16},
       "[Tolva options] Video opens the graphics menu; the categories from Controller on open menus of ours"},
      {false, false, {0x99, 0x2C, 4}, {0x9A, 0x2C, 7},
       "[Tolva options] Callback_MenuOptionSelected does not skip 5 and 1 as expected"},
  };
  for (const Case& c : cases) {
    // The patch is made once per run, so without this the later cases would find it already done
    // and change nothing.
    script::testing::ForgetFrontEndMenus();
    log.sink().clear();
    fakes().use_graphics_menu = c.graphics_menu;
    std::uint32_t fn = MenuOptionSelected(c.with_one);
    std::uint32_t code = g.Bytecode(fn);
    script::LetListsShow(base, fn);
    std::vector<std::uint8_t> bytes = g.GetBytes(code, size);
    // Bytes 3, 13 and 14 are the first comparison's leading byte and its last two; 17, 27 and 28
    // are the same bytes of the second.
    EXPECT_EQ((std::vector<std::uint8_t>{bytes[3], bytes[13], bytes[14]}), c.first) << c.log;
    EXPECT_EQ((std::vector<std::uint8_t>{bytes[17], bytes[27], bytes[28]}), c.second) << c.log;
    EXPECT_THAT(log.texts(), ElementsAre(c.log));
    // Once per run.
    script::LetListsShow(base, MenuOptionSelected());
    EXPECT_EQ(log.texts().size(), 1u);
  }
}

TEST_F(FrontEndMenusTest, LetsTheVideoCategoryPlayTheLeaveSoundOnce) {
  std::uint32_t cls = g.Class("UIScene_Options");
  // The same pair 0x24, 0x01 occurs twice. Only the first may change, its 0x01 at index 5 becoming
  // 0xFF. A second call that searched again would reach the other pair, at index 8, which is why
  // the function is called twice.
  const std::vector<std::uint8_t> code = {0x1C, 0x24, 0x02, 0x16, 0x24, 0x01, 0x16, 0x24, 0x01, 0x16};
  std::uint32_t back = g.Function(cls, {.name = "Callback_ReturnToMain", .bytecode = code});
  g.Put<std::uint32_t>(back + 0x50, static_cast<std::uint32_t>(code.size()));
  script::LetVideoPlayLeaveSound(base, back);
  script::LetVideoPlayLeaveSound(base, back);
  EXPECT_THAT(g.GetBytes(g.Bytecode(back), code.size()),
              ElementsAre(0x1C, 0x24, 0x02, 0x16, 0x24, 0xFF, 0x16, 0x24, 0x01, 0x16));
}

// An options scene with category 1's rows holding `psids`.
class ShownRowsTest : public ScriptTest {
 protected:
  // The scene holds the address of its category array at 0x3F8 and the count at 0x3FC. A category
  // takes 64 bytes, so `entry` is category 1 of the three.
  ShownRowsTest() {
    scene = g.Object(g.Class("UIScene_Options"), "Options", 0, 0x500);
    categories = g.Alloc(64 * 3);
    g.Put<std::uint32_t>(scene + 0x3F8, categories);
    g.Put<std::uint32_t>(scene + 0x3FC, 3);
    entry = categories + 64;
  }
  // Gives the category a fresh row array, with its address at 0x28, the count at 0x2C and the
  // capacity at 0x30. A row is 48 bytes with its psid first. The number at offset 40 marks where
  // the row began, so a test can tell a moved row from one whose psid alone was rewritten.
  void Rows(const std::vector<std::uint32_t>& psids, std::uint32_t capacity) {
    rows = g.Alloc(48 * capacity);
    for (std::size_t i = 0; i < psids.size(); ++i) {
      g.Put<std::uint32_t>(rows + 48 * static_cast<std::uint32_t>(i), psids[i]);
      g.Put<std::uint32_t>(rows + 48 * static_cast<std::uint32_t>(i) + 40, 0xA0 + static_cast<std::uint32_t>(i));
    }
    g.Put<std::uint32_t>(entry + 0x28, rows);
    g.Put<std::uint32_t>(entry + 0x2C, static_cast<std::uint32_t>(psids.size()));
    g.Put<std::uint32_t>(entry + 0x30, capacity);
  }
  // Reads the array that Rows made and not the address in the category, so rows must be rearranged
  // in place to show up here. The count is passed in because the category's own may have changed.
  std::vector<std::uint32_t> Psids(std::uint32_t n) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(g.Get<std::uint32_t>(rows + 48 * i));
    return out;
  }
  // Sets what the fakes answer for category 1: the order of its psids and the number of rows to
  // show.
  void Arrange(std::vector<std::uint32_t> psids, int shown) {
    fakes().arranged_psids[1] = std::move(psids);
    fakes().shown_rows[1] = shown;
  }
  std::uint32_t scene = 0, categories = 0, entry = 0, rows = 0;
};

TEST_F(ShownRowsTest, PutsTheRowsInTheMenusOrderAndShowsItsCount) {
  // The menu names 10, 20 and 30, so these come first in that order and 99, which it does not
  // name, ends up behind them.
  Rows({30, 10, 20, 99}, 6);
  Arrange({10, 20, 30}, 5);
  script::SetShownRows(base, scene, 1);
  EXPECT_THAT(Psids(4), ElementsAre(10, 20, 30, 99));
  // Psid 10 was the second row, marked 0xA1, and its mark has to come along to the first place.
  EXPECT_EQ(g.Get<std::uint32_t>(rows + 40), 0xA1u);  // whole rows moved
  EXPECT_EQ(g.Get<std::uint32_t>(entry + 0x2C), 5u);

  // Rows in order: only the count; other rows than the menu's: left alone.
  Rows({10, 20, 30}, 3);
  script::SetShownRows(base, scene, 1);
  EXPECT_THAT(Psids(3), ElementsAre(10, 20, 30));
  EXPECT_EQ(g.Get<std::uint32_t>(entry + 0x2C), 5u);
  // The menu's 30 is missing and 40 is there instead, so the rows are taken for some other list
  // and keep their order.
  Rows({10, 20, 40}, 3);
  script::SetShownRows(base, scene, 1);
  EXPECT_THAT(Psids(3), ElementsAre(10, 20, 40));
  EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(ShownRowsTest, LeavesACategoryWithTooFewRowsOrNoneOfOurs) {
  // Two rows cannot hold the three psids arranged for them, so both the order and the count stay
  // and one message is logged.
  Rows({20, 10}, 2);
  Arrange({10, 20, 30}, 3);
  script::SetShownRows(base, scene, 1);
  EXPECT_THAT(Psids(2), ElementsAre(20, 10));
  EXPECT_EQ(g.Get<std::uint32_t>(entry + 0x2C), 2u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva options] Category 1 holds fewer rows than it has (3)"));

  for (int category : {-1, 3, 0}) script::SetShownRows(base, scene, category);  // none, beyond, no rows shown
  EXPECT_EQ(log.texts().size(), 1u);
}

// A FilterButtonInput of `scene_class` pressing `button`.
class ButtonTest : public ScriptTest {
 protected:
  // The class, its filter function and its scene are made once for each class name and then
  // reused, while every press gets a frame of its own. A test that needs properties on the class
  // puts it in `classes` before its first press. Event 0 is a press, 1 a release and 2 a repeat.
  ScriptCall Press(const std::string& scene_class, const std::string& button, std::uint8_t event = 0,
                   std::uint32_t controller = 0) {
    std::uint32_t cls = classes.contains(scene_class) ? classes[scene_class] : (classes[scene_class] = g.Class(scene_class));
    if (!filters.contains(scene_class)) {
      filters[scene_class] = g.Function(cls, {.name = "FilterButtonInput",
                                              .params = {{.name = "ControllerId"}, {.name = "ButtonName", .kind = "NameProperty", .element_size = 8},
                                                         {.name = "InputEvent", .kind = "ByteProperty", .element_size = 1}}});
      scenes[scene_class] = g.Object(cls, scene_class + "_0", 0, 0x500);
    }
    ScriptCall call = g.Call(filters[scene_class], scenes[scene_class]);
    g.Put<std::uint32_t>(call.locals, controller);
    g.Put<std::uint32_t>(call.locals + 4, g.Name(button));
    // ButtonName takes 8 bytes from offset 4, so the event lies at 12.
    g.Put<std::uint8_t>(call.locals + 12, event);
    return call;
  }
  // Whether the port took the press (the game's filter not run), and the result it wrote.
  bool Taken(ScriptCall call) {
    // Clearing first means that what CallsOf finds after this belongs to this press alone.
    calls().clear();
    // Zeroed so that a 1 found afterwards was written by this dispatch and not by an earlier one.
    g.Put<std::uint32_t>(call.result, 0);
    Dispatch(call);
    // A callback that a test gave its own body is not recorded as "body", so a press that runs one
    // still counts as taken.
    bool taken = std::find(calls().begin(), calls().end(), "body") == calls().end();
    if (taken) {
      EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);
    }
    return taken;
  }
  std::map<std::string, std::uint32_t> classes, filters, scenes;
};

TEST_F(ButtonTest, TakesTheKeyboardsReturnAndEscapeAsTheMenusConfirmAndBack) {
  ScriptCall title = Press("UIScene_FrontEnd", "XboxTypeS_Start");
  g.Put<std::uint8_t>(scenes["UIScene_FrontEnd"] + 0x3E8, 0x80);
  // On the title screen Return passes through as the game's Start. Escape is taken but sends no
  // button to the menu, and with no key held the press comes from a pad and is the game's.
  fakes().held_start_key = StartKey::kReturn;
  EXPECT_FALSE(Taken(title));  // the title screen's Start
  fakes().held_start_key = StartKey::kEscape;
  EXPECT_TRUE(Taken(title));  // nothing there
  EXPECT_THAT(CallsOf({"PressForMenu"}), IsEmpty());
  fakes().held_start_key = StartKey::kNone;
  EXPECT_FALSE(Taken(title));  // a pad's Start

  ScriptCall options = Press("UIScene_Options", "XboxTypeS_Start");
  fakes().held_start_key = StartKey::kReturn;
  EXPECT_TRUE(Taken(options));
  // The recorded number is hexadecimal: 1000 is the pad's A button, and 2000 further down is B.
  EXPECT_THAT(CallsOf({"PressForMenu"}), ElementsAre("PressForMenu(1000)"));
  // Its repeat and release are swallowed; the next release is the game's.
  EXPECT_TRUE(Taken(Press("UIScene_Options", "XboxTypeS_Start", 2)));
  EXPECT_TRUE(Taken(Press("UIScene_Options", "XboxTypeS_Start", 1)));
  EXPECT_FALSE(Taken(Press("UIScene_Options", "XboxTypeS_Start", 1)));
  fakes().held_start_key = StartKey::kEscape;
  EXPECT_TRUE(Taken(options));
  EXPECT_THAT(CallsOf({"PressForMenu"}), ElementsAre("PressForMenu(2000)"));
  EXPECT_TRUE(log.Contains("[Tolva menus] UIScene_Options takes the keyboard's Escape as B"));

  // Other buttons and controllers beyond 3 are the game's.
  EXPECT_FALSE(Taken(Press("UIScene_Options", "XboxTypeS_A")));
  EXPECT_FALSE(Taken(Press("UIScene_Options", "XboxTypeS_Start", 0, 4)));

}

TEST_F(ButtonTest, AcceptsTheLobbysChosenCustomMapWithReturn) {
  std::uint32_t lobby_class = g.Class("UIScene_PregameLobby");
  // Registered before the first press, so that Press uses this class with its property and
  // callback and does not make a bare one.
  classes["UIScene_PregameLobby"] = lobby_class;
  g.Property(lobby_class, {.name = "bIsInCustomMapSelection", .kind = "BoolProperty", .mask = 1});
  std::uint32_t selected = g.Function(lobby_class, {.name = "OnCustomMapSelected", .params = {{.name = "MapId"}}});
  std::uint32_t chosen = 0;
  bodies.On(kScriptBody, selected, [&](PPCContext& ctx, std::uint8_t* base) {
    Note("OnCustomMapSelected");
    chosen = script::LoadU32(base, script::LoadU32(base, ctx.r4.u32 + kFrameLocals));
  });
  ScriptCall press = Press("UIScene_PregameLobby", "XboxTypeS_Start");
  std::uint32_t scene = scenes["UIScene_PregameLobby"];
  fakes().held_start_key = StartKey::kReturn;

  // Not in the custom map list, or no map chosen in it: Return is the menu's A.
  script::g_custom_map_id.store(7);
  EXPECT_TRUE(Taken(press));
  EXPECT_THAT(CallsOf({"PressForMenu", "OnCustomMapSelected"}), ElementsAre("PressForMenu(1000)"));
  // The flag is the class's only property and lies at 0x60, so this puts the lobby in the custom
  // map list.
  g.Put<std::uint32_t>(scene + 0x60, 1);
  // -1 stands for no chosen map. The list is open now, yet Return must still act as A.
  script::g_custom_map_id.store(-1);
  EXPECT_TRUE(Taken(press));
  EXPECT_THAT(CallsOf({"PressForMenu", "OnCustomMapSelected"}), ElementsAre("PressForMenu(1000)"));

  // The chosen map is accepted once, in place of the A press.
  script::g_custom_map_id.store(7);
  EXPECT_TRUE(Taken(press));
  EXPECT_THAT(CallsOf({"PressForMenu", "OnCustomMapSelected"}), ElementsAre("OnCustomMapSelected"));
  EXPECT_EQ(chosen, 7u);
  // Accepting clears the choice, so another Return cannot accept the same map again.
  EXPECT_EQ(script::g_custom_map_id.load(), -1);
  EXPECT_TRUE(log.Contains("[Tolva menus] Return accepts map 7 in the pre-game lobby"));

  // Escape stays the menu's B.
  script::g_custom_map_id.store(7);
  fakes().held_start_key = StartKey::kEscape;
  EXPECT_TRUE(Taken(press));
  EXPECT_THAT(CallsOf({"PressForMenu", "OnCustomMapSelected"}), ElementsAre("PressForMenu(2000)"));
}

TEST_F(ButtonTest, LetsTheLobbysHostStartWithReturnAndAClientConfirm) {
  std::uint32_t lobby_class = g.Class("UIScene_PregameLobby");
  classes["UIScene_PregameLobby"] = lobby_class;
  // The order of these properties matters: GRI comes first and so lies at 0x60 of the scene, where
  // its address is written below.
  g.Property(lobby_class, {.name = "GRI", .kind = "ObjectProperty"});
  g.Property(lobby_class, {.name = "bIsInCustomMapSelection", .kind = "BoolProperty", .mask = 1});
  std::uint32_t gri_class = g.Class("DunPreGameGRI");
  g.Property(gri_class, {.name = "Role", .kind = "ByteProperty", .element_size = 1});
  std::uint32_t gri = g.Object(gri_class, "GRI");
  ScriptCall press = Press("UIScene_PregameLobby", "XboxTypeS_Start");
  g.Put<std::uint32_t>(scenes["UIScene_PregameLobby"] + 0x60, gri);
  fakes().held_start_key = StartKey::kReturn;

  // Role lies at 0x60 of the GRI object. With 3 this player is the host, so Return stays the
  // game's Start and starts the match; with 2, further down, it is a client and Return becomes the
  // menu's A.
  g.Put<std::uint8_t>(gri + 0x60, 3);
  EXPECT_FALSE(Taken(press));  // the host's Start
  // The press went to the game, so its release has to go there too. Only the release of a press
  // the port took is swallowed.
  EXPECT_FALSE(Taken(Press("UIScene_PregameLobby", "XboxTypeS_Start", 1)));  // its release too
  g.Put<std::uint8_t>(gri + 0x60, 2);
  EXPECT_TRUE(Taken(press));
  EXPECT_THAT(CallsOf({"PressForMenu"}), ElementsAre("PressForMenu(1000)"));
}

TEST_F(ButtonTest, MovesThroughTheVideoListAndOpensTheCalibrationFromItsFirstRow) {
  // Six rows in category 1, numbered 0 to 5, which set the ends at which the selection wraps
  // round.
  for (int row = 0; row < 6; ++row) fakes().pc_options[{1, row}] = 10 + row;
  ScriptCall up = Press("UIScene_Options", "XboxTypeS_DPad_Up");
  std::uint32_t scene = scenes["UIScene_Options"];
  // The byte at 0x404 is the category the scene is in, here 1 for Video.
  g.Put<std::uint8_t>(scene + 0x404, 1);
  // The port only follows the selection and leaves the press to the game. Up from row 0 wraps to
  // 5, and the repeated Down after it wraps back to 0, so repeats move the selection as well.
  EXPECT_FALSE(Taken(up));
  EXPECT_EQ(script::g_selected_row.load(), 5);
  EXPECT_FALSE(Taken(Press("UIScene_Options", "Gamepad_LeftStick_Down", 2)));
  EXPECT_EQ(script::g_selected_row.load(), 0);

  // The selection is back on row 0, the only place where A opens the calibration. Without the
  // callback the press stays with the game and a message is logged.
  ScriptCall a = Press("UIScene_Options", "XboxTypeS_A");
  EXPECT_FALSE(Taken(a));  // no Callback_VideoOptions
  EXPECT_TRUE(log.Contains("[Tolva options] Callback_VideoOptions not found; brightness calibration unavailable"));
  std::uint32_t video = g.Function(classes["UIScene_Options"], {.name = "Callback_VideoOptions"});
  int opened = 0;
  bodies.On(kScriptBody, video, [&](PPCContext&, std::uint8_t*) { ++opened; });
  EXPECT_FALSE(Taken(Press("UIScene_Options", "XboxTypeS_A", 2)));  // a repeat does not open it
  EXPECT_TRUE(Taken(a));
  EXPECT_FALSE(Taken(a));  // open until the list is rebuilt
  EXPECT_EQ(opened, 1);

  // Not while the graphics menu takes Video's place, nor in another category, nor with no rows.
  script::g_calibration_open.store(false);
  fakes().use_graphics_menu = true;
  EXPECT_FALSE(Taken(a));
  fakes().use_graphics_menu = false;
  // With no options in the category there is nothing to wrap round, so Up leaves the row at 0.
  fakes().pc_options.clear();
  EXPECT_FALSE(Taken(up));
  EXPECT_EQ(script::g_selected_row.load(), 0);
  EXPECT_EQ(opened, 1);
}

TEST_F(ButtonTest, OpensTheCreditsWithYInTheCreditsCategory) {
  ScriptCall y = Press("UIScene_Options", "XboxTypeS_Y");
  std::uint32_t scene = scenes["UIScene_Options"];
  // Category 8 is the credits. Y opens them only there: with 7, further down, the same press goes
  // to the game.
  g.Put<std::uint8_t>(scene + 0x404, 8);
  EXPECT_FALSE(Taken(y));
  EXPECT_TRUE(log.Contains("[Tolva options] Callback_Credits not found; the credits button does nothing"));
  std::uint32_t credits = g.Function(classes["UIScene_Options"], {.name = "Callback_Credits"});
  int opened = 0;
  bodies.On(kScriptBody, credits, [&](PPCContext&, std::uint8_t*) { ++opened; });
  // Only the press opens the credits. The release goes to the game, and `opened` ends at 1.
  EXPECT_FALSE(Taken(Press("UIScene_Options", "XboxTypeS_Y", 1)));
  EXPECT_TRUE(Taken(y));
  g.Put<std::uint8_t>(scene + 0x404, 7);
  EXPECT_FALSE(Taken(y));
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(log.Contains("[Tolva options] Opening the credits"));
}

}  // namespace
}  // namespace tolva::testing
