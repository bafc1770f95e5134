/*
 * Drives the call hook sub_822DF4D0 directly with script calls built in guest memory, and checks
 * which steps it runs and in what order. The steps around it are fakes that note their names in
 * calls(), where "call body" stands for the game's own call, and fakes() decides what they answer.
 * The hook knows names only after a dispatcher call has found them, so each test builds its
 * classes, runs FindNames and then hooks its call.
 */
#include <algorithm>
#include <bit>
#include <string>

#include <gmock/gmock.h>

#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The caller is the function whose frame the call is made from; the called function travels in r6,
// where 0 means that the game found none.
class CallHookTest : public ScriptTest {
 protected:
  // A script call from `caller`'s frame to `called` on `object`.
  ScriptCall From(std::uint32_t caller, std::uint32_t object, std::uint32_t called) {
    ScriptCall call = g.Call(caller, object);
    call.ctx.r6.u64 = called;
    return call;
  }
  // Finds the names (the call hook reads them, the dispatcher finds them).
  void FindNames() {
    // The scan needs some script call to dispatch, so it gets a class and function that no test
    // looks at.
    std::uint32_t cls = g.Class("NameScan");
    ScriptCall call = g.Call(g.Function(cls, {.name = "Scan"}), 0);
    Dispatch(call);
    // Drops what the dispatch itself recorded and logged, so that a test can compare the whole
    // list with what its hooked call did.
    calls().clear();
    log.sink().clear();
  }
  void Hook(ScriptCall& call) { sub_822DF4D0(call.ctx, base); }
};

// Tracing is switched on so that the empty log proves something: the skip comes before the trace
// step.
TEST_F(CallHookTest, SkipsACallOfAMissingFunctionWithoutTracingIt) {
  std::uint32_t cls = g.Class("DunGame");
  ScriptCall call = From(g.Function(cls, {.name = "Start"}), g.Object(cls, "Game"), 0);
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  FindNames();
  fakes().missing_super_skips = true;
  Hook(call);
  EXPECT_THAT(calls(), ElementsAre("HandleMissingSuper"));
  EXPECT_THAT(log.texts(), IsEmpty());

  // Without a substitute the call runs as the game has it.
  calls().clear();
  // The called function is still 0, yet the body runs: a missing function alone does not stop the
  // call, the skip does.
  fakes().missing_super_skips = false;
  Hook(call);
  EXPECT_THAT(calls(), ElementsAre("HandleMissingSuper", "call body"));
}

// The call comes in with no function and goes on with the substitute. The trace therefore names
// DunPawnBase, which owns the substitute, and not DunPawn, the object's class.
TEST_F(CallHookTest, RunsASubstituteForAMissingFunctionThroughEveryLaterStep) {
  std::uint32_t parent = g.Class("DunPawnBase");
  std::uint32_t cls = g.Class("DunPawn", parent);
  std::uint32_t substitute = g.Function(parent, {.name = "PostBeginPlay"});
  std::uint32_t object = g.Object(cls, "Pawn_0");
  ScriptCall call = From(g.Function(cls, {.name = "PostBeginPlay"}), object, 0);
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_dump_classes", "DunPawn"));
  FindNames();
  fakes().missing_super_substitute = substitute;
  Hook(call);
  // A second run of the same call shows that a function is traced the first time and not again.
  Hook(call);
  EXPECT_EQ(calls().at(0), "HandleMissingSuper");
  EXPECT_EQ(calls().at(1), "StartClassDump(DunPawn, false)");
  // The parent class is noted before the class derived from it. Entries 4 and 5 are left
  // unchecked.
  EXPECT_EQ(calls().at(2), fmt::format("NoteClass({:08X})", parent));
  EXPECT_EQ(calls().at(3), fmt::format("NoteClass({:08X})", cls));
  EXPECT_EQ(calls().at(6), "call body");
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva script] DunPawnBase.PostBeginPlay"));  // once
}

// The hook finds the row in the caller's first local, looks up which port option it is, and writes
// that option's value into one of two slots in the caller's locals.
TEST_F(CallHookTest, ShowsThePortsValueInTheOptionRowsThatItOwns) {
  std::uint32_t cls = g.Class("UIScene_Options");
  std::uint32_t populate = g.Function(cls, {.name = "PopulateOptionsList", .locals = {{.name = "Row"}}});
  std::uint32_t add = g.Function(cls, {.name = "AddRow"});
  std::uint32_t scene = g.Object(cls, "Options", 0, 0x500);
  // This 1 matches the first number of the pc_options keys below; the second number is the row.
  g.Put<std::uint8_t>(scene + 0x404, 1);
  ScriptCall call = From(populate, scene, add);
  // Row 0 is option 3, a slider; row 1 is option 4, in neither set and so a choice; row 2 is
  // option 5, an action. Row 7 has no entry.
  fakes().pc_options = {{{1, 0}, 3}, {{1, 1}, 4}, {{1, 2}, 5}};
  fakes().slider_options = {3};
  fakes().action_options = {5};
  fakes().option_values = {{3, 0.75f}, {4, 2.9f}, {5, 1.0f}};
  FindNames();
  struct Case {
    std::uint32_t row;
    std::uint32_t slider;
    std::uint32_t choice;
  };
  // 0xEE marks a slot that must stay untouched. Row 0 puts 0x3F400000, the bits of 0.75, in the
  // slider slot; row 1 turns 2.9 into index 2 in the choice slot.
  const Case cases[] = {
      {0, std::bit_cast<std::uint32_t>(0.75f), 0xEE},  // a slider: the float's bits
      {1, 0xEE, 2},                                    // a choice: the index, truncated
      {2, 0xEE, 0xEE},                                 // an action row: left alone
      {7, 0xEE, 0xEE},                                 // the game's own row
  };
  for (const Case& c : cases) {
    // Both slots are filled again for each row, so a value left by the row before cannot pass for
    // a fresh one.
    g.Put<std::uint32_t>(call.locals, c.row);
    g.Put<std::uint32_t>(call.locals + 0xAC, 0xEE);
    g.Put<std::uint32_t>(call.locals + 0xB0, 0xEE);
    Hook(call);
    EXPECT_EQ(g.Get<std::uint32_t>(call.locals + 0xAC), c.slider) << c.row;
    EXPECT_EQ(g.Get<std::uint32_t>(call.locals + 0xB0), c.choice) << c.row;
  }
}

TEST_F(CallHookTest, SavesTheRoundOnceWhenHostMigrationBeginsOnAWorld) {
  std::uint32_t cls = g.Class("WorldInfo");
  std::uint32_t begin = g.Function(cls, {.name = "BeginHostMigration"});
  std::uint32_t world = g.Object(cls, "WorldInfo_0");
  ScriptCall call = From(g.Function(cls, {.name = "Tick"}), world, begin);
  call.ctx.r3.u64 = world;
  FindNames();
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "true"));
  Hook(call);
  // The same world again: the body runs a second time, but the save attempt and the version
  // override must not repeat.
  Hook(call);
  // This world has no GRI: the one save is tried and refused.
  EXPECT_EQ(std::ranges::count(log.texts(), "[Tolva online] Host migration: no GRI, the round is not saved"), 1);
  EXPECT_THAT(calls(), ElementsAre("vastrel::SetSystemVersionOverride(200ED800, 60)", "HandlePerfectAmmoCall",
                                   "HandleActiveReloadCall", "call body", "HandlePerfectAmmoCall",
                                   "HandleActiveReloadCall", "call body"));
  EXPECT_TRUE(log.Contains("[Tolva online] Host migration begins"));
}

// The flag must be up inside the body and down again afterwards. The list holds the body alone, so
// the two HUD steps are not asked about this call.
TEST_F(CallHookTest, MarksTheGamesOwnEndOfTheBonusWhileItsCallRuns) {
  std::uint32_t cls = g.Class("DunWeapon");
  std::uint32_t off = g.Function(cls, {.name = "TurnOffActiveReloadBonus"});
  ScriptCall call = From(g.Function(cls, {.name = "Fire"}), g.Object(cls, "Gun"), off);
  FindNames();
  bodies.On(kCallFunction, [](PPCContext&, std::uint8_t*) {
    Note(script::t_direct_bonus_end ? "call body (direct)" : "call body");
  });
  Hook(call);
  EXPECT_THAT(calls(), ElementsAre("call body (direct)"));
  EXPECT_FALSE(script::t_direct_bonus_end);
}

TEST_F(CallHookTest, LetsTheHudFixesTakeACall) {
  std::uint32_t cls = g.Class("DunHUD");
  ScriptCall call = From(g.Function(cls, {.name = "DrawHUD"}), g.Object(cls, "HUD"),
                         g.Function(cls, {.name = "DrawAmmo"}));
  FindNames();
  // A step listed in handles reports the call as taken, which ends it: no later step and no body
  // runs. The perfect ammo step is asked first, so when it takes the call the active reload step
  // is never reached.
  fakes().handles = {"HandleActiveReloadCall"};
  Hook(call);
  EXPECT_THAT(calls(), ElementsAre("HandlePerfectAmmoCall", "HandleActiveReloadCall"));
  calls().clear();
  fakes().handles = {"HandlePerfectAmmoCall"};
  Hook(call);
  EXPECT_THAT(calls(), ElementsAre("HandlePerfectAmmoCall"));
}

}  // namespace
}  // namespace tolva::testing
