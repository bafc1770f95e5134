/*
 * Checks which hooks run around a guest script function, in which order, and when they take the
 * place of the function's own body. The tests create classes and functions by name, build a call
 * frame with g.Call and send it through Dispatch; fakes and bodies note their names, and calls()
 * is compared with the expected order. Some tests give the body code of its own, to nest another
 * call or to change guest memory while the hooks wait. Flags and script state outlast a Dispatch,
 * so several tests dispatch more than once to show what is handled once and what happens on each
 * call.
 */
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "script/clock.h"
#include "script/party.h"
#include "script/reflection.h"
#include "script/squad.h"
#include "script_fixture.h"
#include "testing/online_state.h"
#include "testing/input_state.h"
#include "testing/script_clock.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using DispatcherTest = ScriptTest;

TEST_F(DispatcherTest, RunsOnlyTheBodyWhileNoWatchedNameIsKnown) {
  // The watched name exists only after the first scan ran.
  std::uint32_t cls = g.Class("Actor");
  ScriptCall call = g.Call(g.Function(cls, {.name = "Tick"}), g.Object(cls, "Actor_0"));
  Dispatch(call);
  // In StepsOnAnOwnerRunOnlyForThatOwner this same function leads to ConnectionMenu instead of its
  // body, because its name is there before the first Dispatch. A test that expects a hook
  // therefore has to create the watched function before it dispatches anything.
  std::uint32_t options = g.Class("UIScene_Options");
  ScriptCall credits = g.Call(g.Function(options, {.name = "Callback_Credits"}), g.Object(options, "Options"));
  Dispatch(credits);
  EXPECT_THAT(calls(), ElementsAre("body", "body"));
}

TEST_F(DispatcherTest, AFunctionWordOfZeroRunsOnlyTheBodyEvenWhenTracing) {
  // With tracing off the empty log at the end would prove nothing.
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  std::uint32_t cls = g.Class("Actor");
  ScriptCall call = g.Call(g.Function(cls, {.name = "Tick"}), g.Object(cls, "Actor_0"));
  // The frame is built for a real function and only then loses its function word, so everything
  // else in the call is valid and the zero alone decides the outcome.
  g.Put<std::uint32_t>(call.frame + kFrameFunction, 0);
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_THAT(log.texts(), IsEmpty());
}

// A player input object whose outer is its player controller, with the
// properties the tick's tracking reads.
struct Player {
  std::uint32_t input = 0;
  std::uint32_t controller = 0;
};

Player MakePlayer(GuestBuilder& g, std::uint32_t input_class, std::string_view controller_class) {
  for (const char* name : {"aMouseX", "aMouseY", "MouseSensitivity"}) {
    g.Property(input_class, {.name = name, .kind = "FloatProperty"});
  }
  std::uint32_t pc = g.Class(controller_class);
  // The order of these two declarations fixes their offsets: Player at 0x60 and WorldInfo at 0x64,
  // where the tick test writes the world.
  g.Property(pc, {.name = "Player", .kind = "ObjectProperty"});
  g.Property(pc, {.name = "WorldInfo", .kind = "ObjectProperty"});
  Player p;
  p.controller = g.Object(pc, "PC_0");
  p.input = g.Object(input_class, "Input_0", p.controller);
  return p;
}

TEST_F(DispatcherTest, RunsEachPlayersTickChainInOrderAroundTheEnginesPlayerInput) {
  // The order wanted from one tick: the online steps, then tracking and mouse look, the body, and
  // the steps after it. The second half of the test filters this same list, so a step added here
  // also has to be sorted into those that repeat and those that do not.
  const std::vector<std::string> chain_head = {
      "ReturnToMainMenu",                   // the room failed
      "vastrel::EndMatch",                  // the matchmade lobby closed
      "VersusOnlineMenu(0)",
      "ReturnToMainMenu",                   // the lobby's host leaves
      "vastrel::DeliverMatchInvite",        // a late invite
      "vastrel::RefreshMatchTeams(false)",  // the match's players noted
      "vastrel::LeaveMatch",                // an idle host
      "NotifyInviteFailed",                 // the room's message box
      // The tracking and mouse look before the body, the field of view and mouse share after.
      "UserOfController",         "ApplyFilmGrain",           "system_settings::Apply",
      "DriveMouseLook(0)",        "body",                     "CompensateFieldOfView",
      "RecordMouseShare(0.25)"};
  std::uint32_t cls = g.Class("PlayerInput");
  std::uint32_t fn = g.Function(cls, {.name = "PlayerInput", .params = {{.name = "DeltaTime", .kind = "FloatProperty"}}});
  Player player = MakePlayer(g, cls, "DunPC_MP");
  ScriptCall call = g.Call(fn, player.input);
  g.Put<float>(call.locals, 0.25f);
  // MakePlayer hands back only the objects, so the class is read from the controller; the two
  // functions have to belong to it to be found there.
  std::uint32_t pc_class = g.Get<std::uint32_t>(player.controller + script::kObjectClass);
  for (const char* name : {"ReturnToMainMenu", "NotifyInviteFailed"}) {
    std::uint32_t f = g.Function(pc_class, {.name = name});
    // The handler is bound to the function's bytecode, so each of these calls notes its own name
    // and can be told from the "body" of PlayerInput.
    bodies.On(kScriptBody, g.Bytecode(f), [name](PPCContext&, std::uint8_t*) { Note(name); });
  }

  // This machine hosts a matchmade match whose game allows 10 s of idling.
  script::testing::HoldClock();
  script::testing::ForgetMatchPlayers();
  std::uint32_t game_class = g.Class("DunGameTDM");
  g.Property(game_class, {.name = "MaxIdleTime", .kind = "FloatProperty"});
  std::uint32_t world_class = g.Class("WorldInfo");
  g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"});
  std::uint32_t game = g.Object(game_class, "Game");
  g.Put<float>(game + 0x60, 10.0f);
  std::uint32_t world = g.Object(world_class, "World");
  g.Put<std::uint32_t>(world + 0x60, game);
  g.Put<std::uint32_t>(player.controller + 0x64, world);  // WorldInfo, after Player
  vastrel().fields.status.in_match = true;
  vastrel().fields.status.host = true;
  // The player counts as long inactive from the start; how soon the host leaves then depends only
  // on the time that passes between ticks.
  fakes().seconds_since_activity = 1e9;
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("online_idle_kick", "true"));
  Dispatch(call);  // the idle time starts
  // 20 s are more than the 10 s of MaxIdleTime, so the next tick leaves the match. The steps of
  // the first tick are then dropped, because only the second is compared.
  script::testing::AdvanceClock(std::chrono::seconds(20));
  calls().clear();

  script::g_invite_waits_since.store(1);  // long ago
  // Starts at 2 so that the test can tell one use from none: the first tick compared takes it to
  // 1, and the tick without vastrel_live leaves it there.
  vastrel().fields.host_silent = 2;        // taken by the silent-host check, with host migration only
  script::g_open_browser.store(true);
  ASSERT_TRUE(rex::cvar::SetFlagByName("field_of_view", "100"));
  // The room failed while the matchmade match ran, which its host leaves;
  // the message box shows in the main menu, which the lobby's end reaches.
  vastrel().fields.failed_rooms = 1;
  vastrel().fields.status.party_leader = true;
  script::g_host_leave_requested.store(true);
  script::g_matchmade_lobby_lost.store(true);
  std::uint32_t front_class = g.Class("UIScene_FrontEnd");
  std::uint32_t front_scene = g.Object(front_class, "FrontEnd", 0, 0x400);
  script::g_front_end_scene.store(front_scene);
  script::g_front_end.store(true);  // until this tick's tracking
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAreArray(chain_head));
  EXPECT_EQ(vastrel().fields.host_silent, 1);

  // Without host migration, a browser request or a changed field of view.
  calls().clear();
  // Turning the service off drops all vastrel:: steps from the chain, although the match status
  // set above is still in place.
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "false"));
  script::g_open_browser.store(false);
  ASSERT_TRUE(rex::cvar::SetFlagByName("field_of_view", "80"));
  Dispatch(call);
  // Derives the second order from the first: without the vastrel:: steps and the four in once, six
  // are left, from UserOfController to RecordMouseShare(0.25), with the body fifth.
  std::vector<std::string> plain;
  for (const std::string& step : chain_head) {
    // The room's and the lobby's ends are handled once.
    static const std::set<std::string> once = {"CompensateFieldOfView", "ReturnToMainMenu",
                                               "VersusOnlineMenu(0)", "NotifyInviteFailed"};
    if (!step.starts_with("vastrel::") && !once.contains(step)) {
      plain.push_back(step);
    }
  }
  EXPECT_THAT(calls(), ElementsAreArray(plain));
  EXPECT_EQ(vastrel().fields.host_silent, 1);
  // The tick's tracking has stored the controller in slot 0, the slot of player 1.
  EXPECT_EQ(script::g_player_controllers[0].load(), player.controller);
  // The held clock and the room flag are shared by the whole process, so they are put back for the
  // tests that follow.
  script::testing::ReleaseClock();
  script::g_room_failed.store(false);
}

// Three functions share one name, and only the owner class tells them apart: the engine's
// PlayerInput gets the full tick chain, the game's subclass puts back the mouse share, and an
// unrelated class gets nothing but its body.
TEST_F(DispatcherTest, TellsPlayerInputFunctionsApartByTheirOwner) {
  std::uint32_t engine = g.Class("PlayerInput");
  std::uint32_t game = g.Class("DunPlayerInput", engine);
  std::uint32_t other = g.Class("PawnInput");
  ScriptCall engine_call = g.Call(g.Function(engine, {.name = "PlayerInput"}), g.Object(engine, "In_0"));
  ScriptCall game_call = g.Call(g.Function(game, {.name = "PlayerInput"}), g.Object(game, "In_1"));
  ScriptCall other_call = g.Call(g.Function(other, {.name = "PlayerInput"}), g.Object(other, "In_2"));

  // The unrelated function runs first and again last. The second run shows that hooks found for
  // the other two do not stick to the shared name.
  Dispatch(other_call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  calls().clear();
  Dispatch(game_call);
  EXPECT_THAT(calls(), ElementsAre("body", "PutBackMouseShare"));
  calls().clear();
  Dispatch(engine_call);
  // Only both ends of the engine's chain are compared here; the full order is the subject of the
  // tick test.
  EXPECT_EQ(calls().front(), "body");  // the room's hooks had nothing to do
  EXPECT_EQ(calls().back(), "RecordMouseShare(0)");  // no DeltaTime parameter
  calls().clear();
  Dispatch(other_call);
  EXPECT_THAT(calls(), ElementsAre("body"));
}

TEST_F(DispatcherTest, StepsOnAnOwnerRunOnlyForThatOwner) {
  struct Case {
    std::string owner;
    std::string function;
    std::vector<std::string> want;
  };
  // A list without "body" means that the hook takes the function's place. The first two rows
  // differ only in the owner, which is enough to change the outcome.
  const std::vector<Case> cases = {
      {"UIScene_Options", "Callback_Credits", {"ConnectionMenu"}},
      {"UIScene_Pause", "Callback_Credits", {"body"}},
      {"UIScene_Options", "Callback_SelectStorageLocation", {"LocalCoopMenu"}},
      {"UIScene_Options", "Callback_ViewController", {"ControlsMenu(1)"}},
      {"UIScene_Options", "Callback_ResetTutorials", {"body"}},  // only in mode 8
      {"DunAI_HumanDun", "GetDefaultCommand", {"body"}},
      {"DunAI_Grell", "GetDefaultCommand", {"body"}},
      {"UIScene_FrontEnd", "Callback_DialogItemPress", {"body"}},  // no party dialog entry
      {"UIScene_Journal", "Callback_DialogItemPress", {"body"}},
  };
  // All calls are built before the first Dispatch, so every function name exists when the
  // dispatcher first looks for the watched ones.
  std::vector<ScriptCall> runs;
  for (const Case& c : cases) {
    std::uint32_t cls = g.Class(c.owner);
    runs.push_back(g.Call(g.Function(cls, {.name = c.function}), g.Object(cls, c.owner + "_0")));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    calls().clear();
    Dispatch(runs[i]);
    EXPECT_THAT(calls(), ElementsAreArray(cases[i].want)) << cases[i].owner << "." << cases[i].function;
  }
}

TEST_F(DispatcherTest, AnswersTheManageInviteScenesQuestionsWithoutTheBody) {
  std::uint32_t cls = g.Class("UIScene_WhatsUp");
  std::uint32_t fn = g.Function(cls, {.name = "CanInviteDunmerePlayers"});
  ScriptCall call = g.Call(fn, g.Object(cls, "WhatsUp"));
  vastrel().fields.connected = true;
  // The 7 marks a result that nobody has written: it turns into 1 when the hook answers, and stays
  // when there is no address to write to.
  g.Put<std::uint32_t>(call.result, 7);
  Dispatch(call);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);
  EXPECT_THAT(calls(), IsEmpty());

  // No result address: nothing is written and the body still does not run.
  call.ctx.r5.u64 = 0;
  g.Put<std::uint32_t>(call.result, 7);
  Dispatch(call);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 7u);
  EXPECT_THAT(calls(), IsEmpty());

  // Offline, the game's own scene runs.
  ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", "offline"));
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
}

// An assignment that knows the devices, as the SDK reports them.
std::unique_ptr<tolva::input::PlayerAssignment> AssignmentWith(std::vector<rex::input::DeviceInfo> devices) {
  auto assignment = std::make_unique<tolva::input::PlayerAssignment>(nullptr, nullptr, nullptr);
  // With null for all three constructor arguments, this call is the assignment's only source of
  // devices.
  assignment->OnDevicesChanged(devices);
  return assignment;
}

TEST_F(DispatcherTest, DisablesTheKeyboardOnlyOptionUnlessSomeonePlaysWithAPad) {
  std::uint32_t cls = g.Class("UIScene_Options");
  std::uint32_t fn = g.Function(cls, {.name = "ShouldOptionBeDisabled", .params = {{.name = "Option"}}});
  ScriptCall call = g.Call(fn, g.Object(cls, "Options"));
  const rex::input::DeviceInfo keyboard{tolva::input::kKeyboardDevice, 0, "Keyboard", "", true, {}};
  const rex::input::DeviceInfo pad{{7}, 0, "Pad", "pad", false, {}};
  auto keyboard_only = AssignmentWith({keyboard});
  auto with_pad = AssignmentWith({keyboard, pad});
  struct Case {
    std::uint32_t option;
    tolva::input::PlayerAssignment* players;
    std::uint32_t want;
  };
  // Option 6 is disabled with 1 unless a pad is present, and having no assignment counts as having
  // no pad. Option 5 is answered with 0 even without an assignment, and option 4 is left alone.
  const Case cases[] = {
      {6, nullptr, 1}, {6, keyboard_only.get(), 1}, {6, with_pad.get(), 0}, {5, nullptr, 0}, {4, nullptr, 9},
  };
  for (const Case& c : cases) {
    tolva::input::testing::SetInstalledPlayerAssignment(c.players);
    g.Put<std::uint32_t>(call.locals, c.option);
    // 9 is neither of the two answers, so it shows whether the hook wrote anything: it survives
    // only for option 4.
    g.Put<std::uint32_t>(call.result, 9);
    calls().clear();
    Dispatch(call);
    EXPECT_EQ(g.Get<std::uint32_t>(call.result), c.want) << c.option;
    // The body runs in every case, unlike the invite scene's questions; the hook only replaces its
    // answer.
    EXPECT_THAT(calls(), ElementsAre("body"));
  }
  // The two assignments are locals of this test, so the installed pointer must be cleared before
  // they are destroyed.
  tolva::input::testing::SetInstalledPlayerAssignment(nullptr);
}

TEST_F(DispatcherTest, StoresTheValueOfAPcOptionRowAfterTheBody) {
  std::uint32_t cls = g.Class("UIScene_Options");
  std::uint32_t fn = g.Function(cls, {.name = "GetOptionValueAt", .params = {{.name = "Index"}}});
  std::uint32_t scene = g.Object(cls, "Options", 0, 0x500);
  g.Put<std::uint8_t>(scene + 0x404, 1);  // the Video category
  ScriptCall call = g.Call(fn, scene);
  // The key is category and row, the value the option's number: row 3 of category 1 is option 12,
  // which is the 12 in the expected call.
  fakes().pc_options[{1, 3}] = 12;
  bodies.On(kScriptBody, [](PPCContext& ctx, std::uint8_t* base) {
    Note("body");
    rex::memory::Store<float>(base, ctx.r5.u32, 0.5f);
    // Forces the hook to save the result's address before the body runs. Read afterwards, r5 would
    // be 0 and the 0.5 would not be found.
    ctx.r5.u64 = 0;  // the body may leave any register behind
  });

  // Row 2 has no entry in pc_options, so the hook stores nothing, even though the body writes a
  // value for it as well.
  g.Put<std::uint32_t>(call.locals, 2);  // a row of the game's own
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  g.Put<std::uint32_t>(call.locals, 3);
  // The first run's body has cleared r5, so the address has to be set again.
  call.ctx.r5.u64 = call.result;
  calls().clear();
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body", "PcOptionStoreValue(12, 0.5)"));
}

TEST_F(DispatcherTest, MarksTheMapListBeingBuiltForTheCallsNestedInIt) {
  // A lobby whose one player lacks map pack 2, and a map of that pack.
  std::uint32_t pri_class = g.Class("DunPRI");
  g.Property(pri_class, {.name = "DLCFlag"});
  std::uint32_t pri = g.Object(pri_class, "PRI_0");
  // Only bit 1 is set, so the player has the pack with DLCId 1 but not the one with DLCId 2.
  g.Put<std::uint32_t>(pri + 0x60, 0b010);
  std::uint32_t summary_class = g.Class("DunMapSummary");
  g.Property(summary_class, {.name = "MapName", .kind = "StrProperty", .element_size = 12});
  g.Property(summary_class, {.name = "DLCId"});
  g.Property(summary_class, {.name = "bHasPurchased", .kind = "BoolProperty", .mask = 1});
  std::uint32_t summary = g.Object(summary_class, "Summary_0");
  g.WriteFString(summary + 0x60, u"MP_Pack2");
  // MapName is an array header of 12 bytes at 0x60, which puts DLCId at 0x6C and bHasPurchased at
  // 0x70.
  g.Put<std::uint32_t>(summary + 0x6C, 2);
  g.Put<std::uint32_t>(summary + 0x70, 1);

  std::uint32_t gri = g.Class("DunPreGameGRI");
  g.Property(gri, {.name = "PRIArray", .kind = "ArrayProperty", .element_size = 12});
  std::uint32_t build = g.Function(gri, {.name = "BuildSortedMapList",
                                         .locals = {{.name = "MapProviders", .kind = "ArrayProperty", .element_size = 12}}});
  std::uint32_t providers = g.Function(gri, {.name = "GetResourceProviders"});
  std::uint32_t info = g.Object(gri, "GRI_0");
  const std::uint32_t players[] = {pri};
  g.WriteObjectArray(info + 0x60, players);
  ScriptCall call = g.Call(build, info);
  const std::uint32_t maps[] = {summary};
  g.WriteObjectArray(call.locals, maps);
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t* base) {
    // Runs while the list is being built, the only time at which the summary shows as not
    // purchased. The nested call and the flag are noted from in here because after Dispatch the
    // flag is already back at 1.
    Note("body");
    // Works on a copy, so the changed r6 does not reach the registers of the call that is still
    // running.
    PPCContext inner = ctx;
    inner.r6.u64 = providers;
    sub_822DF4D0(inner, base);
    Note(fmt::format("purchased {}", g.Get<std::uint32_t>(summary + 0x70)));
  });
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body", "HandlePerfectAmmoCall", "HandleActiveReloadCall", "call body",
                                   "purchased 0"));
  EXPECT_EQ(g.Get<std::uint32_t>(summary + 0x70), 1u);  // given back once the list is built
  EXPECT_TRUE(log.Contains("[Tolva online] The lobby's map list leaves out maps a player lacks: MP_Pack2"));
  // The mark must be gone after the build, or later calls would still be taken for part of it.
  EXPECT_EQ(script::g_map_list_gri.load(), 0u);

  // Outside the list's build the same call runs plainly.
  calls().clear();
  ScriptCall plain = g.Call(providers, info);
  plain.ctx.r6.u64 = providers;
  // The frame still names BuildSortedMapList, as it did for the nested call. What differs is that
  // no build is marked, so the frame's function alone does not decide.
  g.Put<std::uint32_t>(plain.frame + kFrameFunction, build);
  sub_822DF4D0(plain.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("HandlePerfectAmmoCall", "HandleActiveReloadCall", "call body"));
}

TEST_F(DispatcherTest, LogsTheHealthOfASameSideHit) {
  std::uint32_t human = g.Class("DunPawn_HumanDun");
  std::uint32_t ai_class = g.Class("DunAI_HumanDun");
  g.Property(human, {.name = "Health"});
  g.Property(human, {.name = "Controller", .kind = "ObjectProperty"});
  g.Property(ai_class, {.name = "Pawn", .kind = "ObjectProperty"});
  std::uint32_t damage = g.Function(human, {.name = "TakeDamage",
                                            .params = {{.name = "Damage"},
                                                       {.name = "InstigatedBy", .kind = "ObjectProperty"}}});
  std::uint32_t victim = g.Object(human, "Victim");
  std::uint32_t attacker = g.Object(human, "Attacker");
  std::uint32_t ai = g.Object(ai_class, "AI_0");
  // The damage names the AI controller as its source, not a pawn. The hook has to follow the
  // controller's Pawn to the attacker, whose class then appears in the log line.
  g.Put<std::uint32_t>(ai + 0x60, attacker);
  g.Put<std::uint32_t>(victim + 0x60, 100);
  ScriptCall call = g.Call(damage, victim);
  g.Put<std::uint32_t>(call.locals, 20);
  g.Put<std::uint32_t>(call.locals + 4, ai);
  // The body lowers the health, so the line's "100 -> 80" needs one reading before the body and
  // one after it.
  bodies.On(kScriptBody, [&](PPCContext&, std::uint8_t*) { g.Put<std::uint32_t>(victim + 0x60, 80); });
  // The line counts the hits so far; without the reset, "1 so far" would depend on which tests ran
  // earlier.
  script::testing::ResetSameSideHits();
  Dispatch(call);
  EXPECT_TRUE(log.Contains(
      "[Tolva squad] 20 damage to DunPawn_HumanDun (Human, team -1, no controller) from "
      "DunPawn_HumanDun (Human, team -1, no controller) (no damage type; 1 so far): health 100 -> 80"))
      << ::testing::PrintToString(log.texts());
}

TEST_F(DispatcherTest, BracketsTheHostsLeaveOfAMatchmadeLobby) {
  std::uint32_t lobby = g.Class("DunPreGameLobby");
  std::uint32_t leave = g.Function(lobby, {.name = "OnLeaveGame"});
  std::uint32_t official = g.Function(lobby, {.name = "IsOfficialMatch"});
  std::uint32_t scene = g.Object(lobby, "Lobby_0");
  ScriptCall call = g.Call(leave, scene);
  ScriptCall nested = g.Call(official, scene);
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t* base) {
    // This handler serves both calls. r4 holds the frame, and the check lets only the leave itself
    // go on to ask the nested question; otherwise the question's own body would ask it again
    // without end.
    if (ctx.r4.u32 != call.frame) return;
    // The 1 stands for the game's own answer, that the match is official. It has to read 0
    // afterwards, because the hook changes the answer while the host is leaving.
    g.Put<std::uint32_t>(nested.result, 1);
    sub_822DF9E0(nested.ctx, base);
  });
  PlayLive();
  vastrel().fields.status.in_match = true;
  vastrel().fields.status.host = true;
  Dispatch(call);
  EXPECT_EQ(g.Get<std::uint32_t>(nested.result), 0u);
  // The flag is set only for the length of the leave; left on, it would change later answers as
  // well.
  EXPECT_FALSE(script::g_host_leaving_lobby.load());
  EXPECT_TRUE(log.Contains("[Tolva online] A player asks to leave the matchmade lobby (the match room's host)"));

  // Outside the leave, the question gets the game's own answer.
  g.Put<std::uint32_t>(nested.result, 1);
  // The body returns at once here, since the frame is not the leave's, so the 1 written above
  // stands for the game's answer and must come through unchanged.
  Dispatch(nested);
  EXPECT_EQ(g.Get<std::uint32_t>(nested.result), 1u);
}

TEST_F(DispatcherTest, TellsTheCampaignOfCompletedChaptersAfterTheBody) {
  std::uint32_t cls = g.Class("DunProfileSettings");
  std::uint32_t chapter = g.Function(cls, {.name = "CompleteChapterByDifficulty",
                                           .params = {{.name = "Chapter"},
                                                      {.name = "bWasArcade", .kind = "BoolProperty"},
                                                      {.name = "bIsCheatCommand", .kind = "BoolProperty"}}});
  ScriptCall call = g.Call(chapter, g.Object(cls, "Profile"));
  // Chapter lies at 0, bWasArcade at 4 and bIsCheatCommand at 8, so the expected "31, true" is the
  // chapter and the arcade flag.
  g.Put<std::uint32_t>(call.locals, 31);
  g.Put<std::uint32_t>(call.locals + 4, 1);
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body", "OnChapterCompleted(31, true)"));
  // The chapter and the arcade flag keep their values from the first run, so the missing report is
  // due to this word alone.
  g.Put<std::uint32_t>(call.locals + 8, 1);  // a cheat completes nothing
  calls().clear();
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
}

}  // namespace
}  // namespace tolva::testing
