// The port's options in the game's options list (value names, live changes,
// the reset's answer) and the small front-end and match-start fixes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script_fixture.h"
#include "testing/script_menus.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Holds the options scene the hooks work on. Tests give its functions bytecode with SetCode where
// a hook reads or patches that code, and the `fakes()` tables decide which settings the port
// answers for.
class OptionsValuesTest : public ScriptTest {
 protected:
  OptionsValuesTest() {
    options_class = g.Class("UIScene_Options");
    options = g.Object(options_class, "Options", 0, 0x500);
    g.Put<std::uint8_t>(options + 0x404, 1);
  }

  // Gives `function` the bytecode `code` (with its size).
  void SetCode(std::uint32_t function, const std::vector<std::uint8_t>& code) {
    // The block is 16 bytes longer than the code, so a read slightly past the end stays inside it.
    std::uint32_t at = g.Alloc(static_cast<std::uint32_t>(code.size()) + 16);
    g.PutBytes(at, code);
    g.Put<std::uint32_t>(function + script::kStructBytecode, at);
    g.Put<std::uint32_t>(function + 0x50, static_cast<std::uint32_t>(code.size()));
  }

  // GetProfileSettingValue_SpecialCase reading its OptionValues with `token`.
  ScriptCall SpecialCase(std::uint8_t token) {
    std::uint32_t fn = g.Function(options_class, {.name = "GetProfileSettingValue_SpecialCase",
                                                  .params = {{.name = "ProfileSettingId"},
                                                             {.name = "OptionValues", .kind = "ArrayProperty"}}});
    // The parameter's own address is kept, because the bytecode refers to OptionValues by it and
    // the tests compare the generated code against it.
    option_values = script::FindClassFunction(base, fn, "OptionValues");
    // The token is byte 2, followed by four zero bytes and the address of OptionValues, high byte
    // first. The hook takes the token from this code and uses it in the code it makes, so a
    // different token here changes its output.
    std::vector<std::uint8_t> code = {0x07, 0x00, token, 0, 0, 0, 0};
    for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<std::uint8_t>(option_values >> shift));
    code.insert(code.end(), {0x04, 0x0B, 0x53});
    SetCode(fn, code);
    return g.Call(fn, options);
  }

  std::uint32_t options_class = 0, options = 0, option_values = 0;
};

// --- Value names --------------------------------------------------------------

TEST_F(OptionsValuesTest, FillsAnOptionsValueNamesWithCodeMadeOncePerListOfNames) {
  ScriptCall call = SpecialCase(0x48);
  // Options 300 and 301 have equal lists and 302 has the same names in reverse, which separates
  // sharing by content from sharing by option or by set of names.
  fakes().value_names[300] = {u"abc", u"de"};
  fakes().value_names[301] = {u"abc", u"de"};
  fakes().value_names[302] = {u"de", u"abc"};
  std::vector<std::uint32_t> codes;
  for (int psid : {300, 301, 302}) {
    g.Put<std::uint32_t>(call.locals, static_cast<std::uint32_t>(psid));
    ASSERT_TRUE(script::FillOwnValueNames(call.ctx, base, call.function)) << psid;
    // The address of the code the function body ran with, which is the generated code and not the
    // function's own.
    codes.push_back(bodies.Calls(kScriptBody).back().code);
  }
  EXPECT_EQ(codes[0], codes[1]);  // the same names, another option
  EXPECT_NE(codes[0], codes[2]);  // another order
  // 51 bytes: each name takes 16 bytes up to the end of the address, one byte before the text, and
  // two bytes per character including the closing zero. That makes 25 for abc and 23 for de, plus
  // 3 at the end.
  EXPECT_TRUE(log.Contains("[Tolva options] Value names bytecode for 2 names (51 bytes, OptionValues token 0x48)"));
  // The frame points at the function's own code again, so the swap lasts only for the call.
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + script::kFrameCode), g.Bytecode(call.function));

  // The first name's assignment: element 0 of OptionValues, then "abc".
  std::vector<std::uint8_t> want = {0x0F, 0x10, 0x1D, 0, 0, 0, 0, 0x48, 0, 0, 0, 0};
  for (int shift = 24; shift >= 0; shift -= 8) want.push_back(static_cast<std::uint8_t>(option_values >> shift));
  want.insert(want.end(), {0x34, 0, 'a', 0, 'b', 0, 'c', 0, 0});
  EXPECT_EQ(g.GetBytes(codes[0], want.size()), want);
  // The two assignments fill bytes 0 to 47, so the closing bytes start at 48.
  EXPECT_EQ(g.GetBytes(codes[0] + 48, 3), (std::vector<std::uint8_t>{0x04, 0x0B, 0x53}));
}

TEST_F(OptionsValuesTest, LeavesTheGamesOwnSettingsAndUnexpectedCodeToTheGame) {
  ScriptCall call = SpecialCase(0x00);  // no token
  fakes().value_names[300] = {u"On"};
  // Setting 12 has no names from the port, so the hook leaves before it looks at the bytecode. In
  // the other order the unusable code would already have been logged here.
  g.Put<std::uint32_t>(call.locals, 12);  // a game setting
  EXPECT_FALSE(script::FillOwnValueNames(call.ctx, base, call.function));
  EXPECT_THAT(log.texts(), IsEmpty());
  // Option 300 does belong to the port, so now the missing token matters: one log line, no call of
  // the body, and false so that the game handles it.
  g.Put<std::uint32_t>(call.locals, 300);
  EXPECT_FALSE(script::FillOwnValueNames(call.ctx, base, call.function));
  EXPECT_TRUE(log.Contains("[Tolva options] GetProfileSettingValue_SpecialCase is not as expected; no value names"));
  EXPECT_TRUE(bodies.Calls(kScriptBody).empty());
}

// --- Live changes -------------------------------------------------------------

TEST_F(OptionsValuesTest, RebuildsTheListWhenTheShownRowsChangedKeepingTheSelection) {
  std::uint32_t changed = g.Function(options_class, {.name = "Callback_TVTypeWasChanged"});
  std::uint32_t populate = g.Function(options_class, {.name = "PopulateOptionsList"});
  // One byte, the 13 letters of selectedIndex, a zero and one more byte come to 16 bytes. The four
  // zero bytes after them are the row the list is rebuilt on, stored as a float, which is why
  // zero_at is 16 past the start.
  std::vector<std::uint8_t> code = {0x1F};
  for (char c : std::string("selectedIndex")) code.push_back(static_cast<std::uint8_t>(c));
  code.insert(code.end(), {0x00, 0x1E, 0, 0, 0, 0, 0x04, 0x0B, 0x53});
  SetCode(populate, code);
  std::uint32_t zero_at = g.Bytecode(populate) + 16;
  std::vector<float> seen;  // the selection the rebuilt list got
  // Reads the constant while PopulateOptionsList runs, the only time the hook's patched value can
  // be seen.
  bodies.On(kScriptBody, [&](PPCContext&, std::uint8_t* b) { seen.push_back(script::LoadF32(b, zero_at)); });
  ScriptCall call = g.Call(changed, options);
  // The new value, which reaches the port as the last argument of PcOptionLiveChange.
  g.Put<float>(call.locals, 2.0f);
  fakes().shown_rows[1] = 9;

  struct Case {
    const char* name;
    bool ours, rows_changed;
    int row;
    bool handled;
    std::vector<float> seen;
    int selected;
  };
  // Only a change that alters the shown rows rebuilds the list. The second case is handled with
  // row 5 given, yet neither the list nor the selected row is touched.
  const Case cases[] = {
      {"a game setting", false, false, 0, false, {}, 0},
      {"the same rows", true, false, 5, true, {}, 0},
      {"other rows", true, true, 5, true, {5.0f}, 5},
  };
  for (const Case& c : cases) {
    seen.clear();
    script::g_selected_row.store(0);
    fakes().live_changes.clear();
    // Without an entry the port does not know the setting, and the hook returns false so the
    // game's callback goes on.
    if (c.ours) fakes().live_changes[53] = {c.row, c.rows_changed};
    EXPECT_EQ(script::HandleLiveChange(call.ctx, base, changed, 53), c.handled) << c.name;
    EXPECT_EQ(seen, c.seen) << c.name;
    EXPECT_EQ(script::g_selected_row.load(), c.selected) << c.name;
    // The patched row must not stay in the bytecode, or the game's next own rebuild would start on
    // it.
    EXPECT_EQ(script::LoadU32(base, zero_at), 0u) << c.name;  // put back
  }
  // The port is asked in all three cases, the game's setting included, since its answer is what
  // decides.
  EXPECT_THAT(CallsOf({"PcOptionLiveChange"}), ElementsAre("PcOptionLiveChange(1, 53, 2)", "PcOptionLiveChange(1, 53, 2)",
                                                           "PcOptionLiveChange(1, 53, 2)"));
  EXPECT_TRUE(log.Contains("[Tolva options] List rebuilt with 9 rows, selection on row 5"));

  // Without the selection constant the list is rebuilt on row 0.
  SetCode(populate, {0x04, 0x0B, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  seen.clear();
  // Setting 53 still asks for row 5 from the last case, but with no constant to patch the
  // selection falls back to 0. `seen` still reads the old code's address, so only the number of
  // rebuilds is checked.
  script::HandleLiveChange(call.ctx, base, changed, 53);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(script::g_selected_row.load(), 0);
  EXPECT_TRUE(log.Contains("[Tolva options] List rebuilt with 9 rows, selection on row 0"));

  // Another scene's callback is not ours.
  std::uint32_t other = g.Function(g.Class("UIScene_Pause"), {.name = "Callback_TVTypeWasChanged"});
  // The port would still take setting 53, so it is the function's class that makes the hook
  // decline.
  EXPECT_FALSE(script::HandleLiveChange(call.ctx, base, other, 53));
}

TEST_F(OptionsValuesTest, AChangeWithoutPopulateOptionsListIsTakenWithoutARebuild) {
  std::uint32_t changed = g.Function(options_class, {.name = "Callback_GammaWasChanged"});
  ScriptCall call = g.Call(changed, options);
  // The rows changed, which calls for a rebuild, but this class has no PopulateOptionsList. The
  // change still counts as handled; only the rebuild is left out.
  fakes().live_changes[49] = {3, true};
  EXPECT_TRUE(script::HandleLiveChange(call.ctx, base, changed, 49));
  EXPECT_TRUE(log.Contains("[Tolva options] PopulateOptionsList not found; the list is not rebuilt"));
  EXPECT_TRUE(bodies.Calls(kScriptBody).empty());
}

// --- The reset's answer, the main menu's positions, the title screen's Start ---

TEST_F(OptionsValuesTest, OnlyTheGamesOwnResetAcceptCountsAsAcceptingTheReset) {
  std::uint32_t confirm = g.Function(options_class, {.name = "OnConfirm_ResetDefaults",
                                                     .params = {{.name = "SelectedInputAlias", .kind = "NameProperty"}}});
  ScriptCall call = g.Call(confirm, options);
  // The alias is compared as a whole name: ResetAccepted begins with ResetAccept and is still
  // refused.
  for (const auto& [alias, want] : {std::pair{"ResetAccept", true}, std::pair{"GenericAccept", false},
                                   std::pair{"ResetAccepted", false}}) {
    g.Put<std::uint32_t>(call.locals, g.Name(alias));
    EXPECT_EQ(script::IsResetAccepted(base, call.frame), want) << alias;
  }
  // This function has no SelectedInputAlias parameter, so the answer is false without an alias to
  // read.
  ScriptCall bare = g.Call(g.Function(options_class, {.name = "OnConfirm_Other"}), options);
  EXPECT_FALSE(script::IsResetAccepted(base, bare.frame));
}

TEST_F(OptionsValuesTest, TheShortenedMainMenusPositionsAreTheGamesOwn) {
  std::uint32_t fn = g.Function(g.Class("UIScene_FrontEnd"), {.name = "Callback_ClientMenuOptionWasSelected",
                                                              .params = {{.name = "Position", .kind = "FloatProperty"}}});
  ScriptCall call = g.Call(fn, options);
  struct Case {
    bool remove_unused;
    float position, want;
  };
  // With the unused entries removed, rows 0, 1 and 2 stand for the game's positions 0, 2 and 4. A
  // fraction is cut off first, so 2.5 counts as row 2 and gives 4. Row 3 and negative values lie
  // outside the shortened menu and stay as they are.
  for (const Case& c : {Case{false, 1.0f, 1.0f}, Case{true, 0.0f, 0.0f}, Case{true, 1.0f, 2.0f},
                        Case{true, 2.5f, 4.0f}, Case{true, 3.0f, 3.0f}, Case{true, -1.0f, -1.0f},
                        Case{true, 1e30f, 1e30f}, Case{true, -1e30f, -1e30f},
                        Case{true, 4294967296.0f, 4294967296.0f}}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("menu_remove_unused", c.remove_unused ? "true" : "false"));
    g.Put<float>(call.locals, c.position);
    script::ClientMenuPosition(call.ctx, base);
    EXPECT_EQ(g.Get<float>(call.locals), c.want) << c.remove_unused << " " << c.position;
  }
  // NaN fails every ordered comparison, so a range check has to be written to reject it. It never
  // equals itself either, hence isnan below.
  g.Put<float>(call.locals, std::numeric_limits<float>::quiet_NaN());
  script::ClientMenuPosition(call.ctx, base);
  EXPECT_TRUE(std::isnan(g.Get<float>(call.locals)));
}

TEST_F(OptionsValuesTest, OnTheTitleScreenOnlyPlayerOneStarts) {
  std::uint32_t cls = g.Class("UIScene_FrontEnd");
  // The parameters lie one after another in the locals: the controller at 0, the eight-byte button
  // name at 4 and the event byte at 12, the offsets the loop writes to.
  std::uint32_t filter = g.Function(cls, {.name = "FilterButtonInput",
                                          .params = {{.name = "ControllerId"},
                                                     {.name = "ButtonName", .kind = "NameProperty", .element_size = 8},
                                                     {.name = "InputEvent", .kind = "ByteProperty", .element_size = 1}}});
  std::uint32_t scene = g.Object(cls, "FrontEnd", 0, 0x400);
  ScriptCall call = g.Call(filter, scene);
  struct Case {
    bool title;
    std::uint32_t controller;
    const char* button;
    std::uint8_t event;
    bool ignored;
  };
  // A press is swallowed only on the title screen, from a controller other than 0, and for A or
  // Start. The last three cases each break one of these conditions.
  const Case cases[] = {
      {true, 1, "XboxTypeS_A", 0, true},       {true, 1, "XboxTypeS_A", 1, true},
      {true, 2, "XboxTypeS_Start", 0, true},   {true, 0, "XboxTypeS_Start", 0, false},
      {true, 1, "XboxTypeS_B", 0, false},      {false, 1, "XboxTypeS_A", 0, false},
  };
  for (const Case& c : cases) {
    // The title screen state is the top bit of the word at 0x3E8.
    g.Put<std::uint32_t>(scene + 0x3E8, c.title ? 0x80000000u : 0);
    g.Put<std::uint32_t>(call.locals, c.controller);
    g.Put<std::uint32_t>(call.locals + 4, g.Name(c.button));
    g.Put<std::uint8_t>(call.locals + 12, c.event);
    g.Put<std::uint32_t>(call.result, 0);
    EXPECT_EQ(script::IgnoreOtherPlayersStart(call.ctx, base, filter), c.ignored) << c.controller << c.button;
    // An ignored press also writes 1 as the function's result, because the game's own function
    // will not run to set one.
    EXPECT_EQ(g.Get<std::uint32_t>(call.result), c.ignored ? 1u : 0u) << c.controller << c.button;
  }
  // Three presses are ignored but only two are logged: the one with event 1 is dropped silently.
  // Controller numbers start at 0, so controller 1 is player 2.
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva co-op] Title screen: player 2 pressed XboxTypeS_A; only player 1 starts",
                                       "[Tolva co-op] Title screen: player 3 pressed XboxTypeS_Start; only player 1 starts"));
}

// --- Content-update generations ------------------------------------------------

TEST_F(OptionsValuesTest, SplitsTheContentUpdatesGenerationsOnTheFirstHUDOnly) {
  struct Case {
    const char* name;
    std::uint32_t guid0;
    std::vector<std::uint32_t> generations, want;
  };
  // The second case differs from the update in the first word of the guid alone, and the third
  // already has both generations and must not gain another.
  const Case cases[] = {
      {"the update", 0x4365494C, {89804}, {89730, 89804}},
      {"another guid", 0x11111111, {89804}, {89804}},
      {"already two", 0x4365494C, {89730, 89804}, {89730, 89804}},
  };
  for (const Case& c : cases) {
    // The hook does its work once a run, so each case has to make it forget the one before.
    script::testing::ForgetOptionsValues();
    std::uint32_t package = g.Object(g.Class("Package"), "DunGame", 0, 0x200);
    std::uint32_t guid[] = {c.guid0, 0x471BBA26, 0x06C75190, 0x7AD22C91};
    // The guid's four words sit at 92, 96, 100 and 104. The generations array follows at 128, with
    // its count at 132.
    for (int i = 0; i < 4; ++i) g.Put<std::uint32_t>(package + 92 + 4 * i, guid[i]);
    std::vector<std::uint8_t> words;
    for (std::uint32_t w : c.generations) {
      for (int shift = 24; shift >= 0; shift -= 8) words.push_back(static_cast<std::uint8_t>(w >> shift));
    }
    g.WriteArray(package + 128, 4, static_cast<std::uint32_t>(c.generations.size()), words);
    std::uint32_t pc_class = g.Class("DunPC");
    // The hook gets from the player controller to the package through the outer of the
    // controller's class.
    g.Put<std::uint32_t>(pc_class + script::kObjectOuter, package);
    ScriptCall call = g.Call(g.Function(pc_class, {.name = "ClientSetHUD"}), g.Object(pc_class, "PC"));
    script::SplitContentUpdatesOnce(call.ctx, base);
    // The hook must leave r3 holding the object, since the game's function still runs after it.
    EXPECT_EQ(call.ctx.r3.u32, call.object) << c.name;
    std::uint32_t data = g.Get<std::uint32_t>(package + 128);
    std::vector<std::uint32_t> got;
    for (std::uint32_t i = 0; i < g.Get<std::uint32_t>(package + 132); ++i) got.push_back(g.Get<std::uint32_t>(data + 4 * i));
    // The base game's generation goes in front, so the list stays in ascending order.
    EXPECT_EQ(got, c.want) << c.name;
    if (c.want.size() == 2 && c.generations.size() == 1) {
      // Checked once a run: a second HUD leaves a fresh update alone.
      g.WriteArray(package + 128, 4, 1, std::vector<std::uint8_t>(words.begin(), words.begin() + 4));
      script::SplitContentUpdatesOnce(call.ctx, base);
      EXPECT_EQ(g.Get<std::uint32_t>(package + 132), 1u);
    }
  }
  // One line from three cases: a package that needs no split is passed over quietly.
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] DunGame is a content update: generations 89730 (base game) and 89804"));
}

}  // namespace
}  // namespace tolva::testing
