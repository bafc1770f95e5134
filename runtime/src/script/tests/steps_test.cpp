// Steps of the dispatcher that it carries out itself: perfect ammo, travel
// and squad logs, the options menu's calibration and restart flows, and the
// gating of the steps it hands on.
#include <string>

#include <gmock/gmock.h>

#include "script/reflection.h"
#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using StepsTest = ScriptTest;

// The step looks at AddMutator's arguments, with Count at 0 and MutatorName at 4, and remembers
// the game object for which perfect ammo is on.
TEST_F(StepsTest, TurnsPerfectAmmoOnForTheGameThatAddsItsMutator) {
  std::uint32_t game_class = g.Class("DunGameTDM");
  std::uint32_t add = g.Function(game_class, {.name = "AddMutator",
                                              .params = {{.name = "Count"},
                                                         {.name = "MutatorName", .kind = "StrProperty", .element_size = 12}}});
  std::uint32_t game = g.Object(game_class, "Game");
  ScriptCall call = g.Call(add, game);
  // The odd mix of cases is deliberate: the mutator's name has to match whatever its case.
  g.WriteFString(call.locals + 4, u"dungame.DUNMUTATOR");

  // With a playlist set the match is a matchmade one, so the game isn't remembered and the log
  // says why.
  script::g_lobby_playlist.store(3);
  Dispatch(call);
  EXPECT_EQ(script::g_perfect_ammo_game.load(), 0u);
  script::g_lobby_playlist.store(-1);
  Dispatch(call);
  // A second call for the same game changes nothing and adds no second "On" line.
  Dispatch(call);
  EXPECT_EQ(script::g_perfect_ammo_game.load(), game);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva perfect ammo] Not in a matchmade match",
                                       "[Tolva perfect ammo] On in this match (DunGameTDM)"));
  // The step only adds to the call; the game's own AddMutator body runs each time.
  EXPECT_THAT(calls(), ElementsAre("body", "body", "body"));

  g.WriteFString(call.locals + 4, u"DunGame.OtherMutator");
  // The game is still remembered from before, so it has to be cleared for the next check to show
  // that another mutator doesn't set it.
  script::g_perfect_ammo_game.store(0);
  Dispatch(call);
  EXPECT_EQ(script::g_perfect_ammo_game.load(), 0u);
}

// The bonus is kept by not running the body of TurnOffActiveReloadBonus. To decide, the step goes
// from the weapon to its WorldInfo at 0x60 and on to that world's Game, and reads the shots left
// at 0x64 of the weapon.
TEST_F(StepsTest, KeepsTheActiveReloadBonusWhileBonusRoundsAreLeft) {
  std::uint32_t world_class = g.Class("WorldInfo");
  g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"});
  std::uint32_t weapon_class = g.Class("DunWeap_EliteVarnBurstPistol");
  g.Property(weapon_class, {.name = "WorldInfo", .kind = "ObjectProperty"});
  g.Property(weapon_class, {.name = "ActiveReload_NumBonusShots"});
  std::uint32_t off = g.Function(weapon_class, {.name = "TurnOffActiveReloadBonus"});
  std::uint32_t game = g.Object(g.Class("DunGameTDM"), "Game");
  std::uint32_t world = g.Object(world_class, "World");
  std::uint32_t weapon = g.Object(weapon_class, "EliteVarnBurstPistol");
  g.Put<std::uint32_t>(world + 0x60, game);
  g.Put<std::uint32_t>(weapon + 0x60, world);
  ScriptCall call = g.Call(off, weapon);
  script::g_perfect_ammo_game.store(game);

  struct Case {
    std::int32_t shots;
    bool direct;
    std::uint32_t world_game;
    bool kept;
  };
  // All conditions have to hold together: shots above zero, no direct end, and a world whose game
  // is the one remembered. Each row after the first breaks just one of them.
  const Case cases[] = {
      {2, false, game, true},
      {0, false, game, false},
      {-1, false, game, false},
      {2, true, game, false},  // the game itself ends the bonus
      {2, false, 0x90001000, false},
  };
  for (const Case& c : cases) {
    calls().clear();
    g.Put<std::int32_t>(weapon + 0x64, c.shots);
    g.Put<std::uint32_t>(world + 0x60, c.world_game);
    script::t_direct_bonus_end = c.direct;
    Dispatch(call);
    // Clean doesn't reset this flag, so leaving it set would reach into later tests.
    script::t_direct_bonus_end = false;
    // An empty list means that the body was skipped and the bonus kept.
    EXPECT_EQ(calls().empty(), c.kept) << c.shots << " " << c.direct;
  }
  // Only the kept case writes a line; the four that run the body are silent.
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva perfect ammo] The bonus timer of DunWeap_EliteVarnBurstPistol passes; 2 bonus rounds left"));
}

TEST_F(StepsTest, LogsAndPatchesTheTravelURLBeforeTheBody) {
  std::uint32_t cls = g.Class("DunGame");
  std::uint32_t travel = g.Function(cls, {.name = "ServerTravel",
                                          .params = {{.name = "URL", .kind = "StrProperty", .element_size = 12}}});
  ScriptCall call = g.Call(travel, g.Object(cls, "Game"));
  // The body records the URL as it stands when the body runs, which shows that the patch came
  // first and changed the argument in place.
  bodies.On(kScriptBody, [&](PPCContext&, std::uint8_t* base) {
    Note(fmt::format("body {}", script::FStringText(base, call.locals)));
  });
  g.WriteFString(call.locals, u"MP_Marrowgate?Listen");
  Dispatch(call);
  // The campaign URL loses its Listen option and keeps the chapter, while the versus URL above
  // goes through unchanged. The travel line is logged before the patch, so it shows the URL as the
  // game passed it.
  g.WriteFString(call.locals, u"DunGame_P?Listen?chapter=2");
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body MP_Marrowgate?Listen", "body DunGame_P?chapter=2"));
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva travel] DunGame.ServerTravel: 'MP_Marrowgate?Listen'",
                                       "[Tolva travel] DunGame.ServerTravel: 'DunGame_P?Listen?chapter=2'",
                                       "[Tolva campaign] Travel URL: 'DunGame_P?Listen?chapter=2' -> 'DunGame_P?chapter=2'"));
}

TEST_F(StepsTest, RunsTheBodyWithTheCallsRegistersAfterAHookThatRanGuestCode) {
  // The host's pre-game GRI rebuilds its map names first, as guest code that leaves the registers changed.
  std::uint32_t gri_class = g.Class("DunPreGameGRI");
  g.Property(gri_class, {.name = "Role", .kind = "ByteProperty", .element_size = 1});
  std::uint32_t refresh = g.Function(gri_class, {.name = "RefreshAlphabeticalMapNames"});
  std::uint32_t gri = g.Object(gri_class, "GRI_0");
  g.Put<std::uint8_t>(gri + 0x60, 3);
  std::uint32_t cls = g.Class("UIScene_MapSelect");
  ScriptCall call = g.Call(g.Function(cls, {.name = "PopulateMapList", .params = {{.name = "PreGameGRI", .kind = "ObjectProperty"}}}),
                           g.Object(cls, "Maps"));
  g.Put<std::uint32_t>(call.locals, gri);
  // This handler answers for the bytecode of the refresh function alone; the scene's own body
  // still goes to the fixture's handler and is recorded as "body".
  bodies.On(kScriptBody, g.Bytecode(refresh), [](PPCContext& ctx, std::uint8_t*) {
    Note("refresh");
    // Clears the three registers that carry a call's object, frame and result, as guest code is
    // free to do. If the dispatcher didn't put them back, PopulateMapList would run with zeros.
    ctx.r3.u64 = ctx.r4.u64 = ctx.r5.u64 = 0;
  });
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("refresh", "body"));
  // The first body runs on the GRI, not on the scene that was called.
  EXPECT_EQ(bodies.Calls(kScriptBody).front().object, gri);
  BodyCall body = bodies.Calls(kScriptBody).back();
  EXPECT_EQ(body.r3, call.object);
  EXPECT_EQ(body.r4, call.frame);
  EXPECT_EQ(body.r5, call.result);
}

TEST_F(StepsTest, TracesDeathCallsOnlyWithTheScriptTrace) {
  std::uint32_t cls = g.Class("DunPawn");
  ScriptCall call = g.Call(g.Function(cls, {.name = "PawnDied", .params = {{.name = "Reason"}}}), g.Object(cls, "P"));
  g.Put<std::uint32_t>(call.locals, 4);
  // With the trace off, the same call that is logged below leaves no line at all.
  Dispatch(call);
  EXPECT_THAT(log.texts(), IsEmpty());
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("script_trace_args", ""));
  Dispatch(call);
  // The death trace has its own line with the arguments and comes before the general trace line of
  // the same call.
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva death trace] DunPawn.PawnDied(Reason=4)",
                                       "[Tolva script] DunPawn.PawnDied (event)"));
}

TEST_F(StepsTest, LogsATeamChangeWithTheTeamBeforeAndAfter) {
  std::uint32_t team_class = g.Class("TeamInfo");
  g.Property(team_class, {.name = "TeamIndex"});
  std::uint32_t info_class = g.Class("PlayerReplicationInfo");
  g.Property(info_class, {.name = "Team", .kind = "ObjectProperty"});
  std::uint32_t pc_class = g.Class("DunPC");
  g.Property(pc_class, {.name = "PlayerReplicationInfo", .kind = "ObjectProperty"});
  std::uint32_t game_class = g.Class("DunGame");
  std::uint32_t change = g.Function(game_class, {.name = "ChangeTeam",
                                                 .params = {{.name = "Other", .kind = "ObjectProperty"}, {.name = "N"}}});
  std::uint32_t team = g.Object(team_class, "Team");
  std::uint32_t info = g.Object(info_class, "PRI");
  std::uint32_t pc = g.Object(pc_class, "DunPC_0");
  g.Put<std::uint32_t>(info + 0x60, team);
  g.Put<std::uint32_t>(pc + 0x60, info);
  ScriptCall call = g.Call(change, g.Object(game_class, "Game"));
  g.Put<std::uint32_t>(call.locals, pc);
  g.Put<std::uint32_t>(call.locals + 4, 1);
  // The body makes the change, taking the index from the 0 of fresh memory to 1. The step
  // therefore has to read the team once before the body and once after it; reading both on one
  // side would log 0 -> 0 or 1 -> 1.
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t*) {
    g.Put<std::uint32_t>(team + 0x60, 1);
    ctx.r4.u64 = 0;
  });
  Dispatch(call);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva squad] DunGame.ChangeTeam(Other=DunPC_0, N=1): DunPC team 0 -> 1"));
  // The body zeroed r4, yet the frame is back in it when the dispatcher returns.
  EXPECT_EQ(call.ctx.r4.u32, call.frame);
}

// Tests of the options scene share one scene object. The byte at 0x404 is the open category, and
// it decides how the steps treat a callback.
class OptionsStepsTest : public ScriptTest {
 protected:
  OptionsStepsTest() {
    scene_class_ = g.Class("UIScene_Options");
    // The object is made 0x500 bytes large so that the category byte at 0x404 lies inside it.
    scene_ = g.Object(scene_class_, "Options", 0, 0x500);
    g.Put<std::uint8_t>(scene_ + 0x404, 1);
  }
  // Makes a function of the given name on the scene's class and a call of it on the shared scene.
  ScriptCall On(const char* function, std::vector<PropertyShape> params = {}) {
    return g.Call(g.Function(scene_class_, {.name = function, .params = std::move(params)}), scene_);
  }
  std::uint32_t scene_class_, scene_;
};

TEST_F(OptionsStepsTest, ComesBackFromTheCalibrationWithoutTheGamesReturn) {
  ScriptCall close = On("CloseVideoOptionsScene");
  ScriptCall back = On("Callback_ReturnToMain");
  script::g_calibration_open.store(true);
  Dispatch(close);
  Dispatch(back);
  // Two calls but one body: closing runs as usual, and the return that follows is swallowed. The
  // returning flag is used up by that, so a later return is treated normally.
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_FALSE(script::g_returning_from_calibration.load());

  // Opened from the graphics menu: back there after the game's return.
  calls().clear();
  script::g_calibration_from_graphics.store(true);
  Dispatch(back);
  // The game's return runs this time, and the graphics menu opens after it, not instead of it.
  EXPECT_THAT(calls(), ElementsAre("body", "GraphicsMenu"));
  EXPECT_TRUE(log.Contains("[Tolva options] The brightness calibration closed: back to the graphics menu"));
}

TEST_F(OptionsStepsTest, OffersARestartWhenAFrontEndCategoryClosesWithChangedVideoOptions) {
  ScriptCall back = On("Callback_ReturnToMain");
  Dispatch(back);  // the scene has no IsInFrontEnd: not in the front end
  EXPECT_THAT(calls(), ElementsAre("body"));

  std::uint32_t front_end = g.Function(scene_class_, {.name = "IsInFrontEnd"});
  bool in_front_end = false;
  // Stands in for the game's IsInFrontEnd and writes its answer through r5, the address of the
  // result, so the test can switch it.
  bodies.On(kScriptBody, front_end, [&](PPCContext& ctx, std::uint8_t* base) {
    Note("IsInFrontEnd");
    script::StoreU32(base, ctx.r5.u32, in_front_end ? 1 : 0);
  });
  fakes().handles = {"PcOptionsCategoryClosed"};
  calls().clear();
  Dispatch(back);
  // The question is asked after the body, and with the answer no, the category's closing isn't
  // passed on, although the fake would handle it.
  EXPECT_THAT(calls(), ElementsAre("body", "IsInFrontEnd"));
  in_front_end = true;
  calls().clear();
  Dispatch(back);
  // The argument is the category byte, which the fixture set to 1.
  EXPECT_THAT(calls(), ElementsAre("body", "IsInFrontEnd", "PcOptionsCategoryClosed(1)"));
  // This bare scene has nothing to show a message box with, so the log line proves that the step
  // got as far as offering the restart.
  EXPECT_TRUE(log.Contains("[Tolva options] The restart message box is not available"));
}

TEST_F(OptionsStepsTest, RestartsOnlyWhenTheRestartDialogIsAccepted) {
  ScriptCall confirm = On("OnConfirm_ResetDefaults", {{.name = "SelectedInputAlias", .kind = "NameProperty"}});
  std::uint32_t accept = g.Name("GenericAccept");
  std::uint32_t cancel = g.Name("GenericCancel");
  struct Case {
    std::uint32_t alias;
    bool restart;
  };
  for (const Case& c : {Case{accept, true}, Case{cancel, false}}) {
    calls().clear();
    // Set anew on each pass because a confirmation uses it up. The dispatch after the loop depends
    // on that: it is treated as the game's own reset.
    script::g_restart_dialog.store(true);
    g.Put<std::uint32_t>(confirm.locals, c.alias);
    // Cleared first, so that the 1 read afterwards must come from the step. Accepting and
    // declining both answer 1, and neither runs the game's body, which would reset the options.
    g.Put<std::uint32_t>(confirm.result, 0);
    Dispatch(confirm);
    EXPECT_EQ(g.Get<std::uint32_t>(confirm.result), 1u);
    EXPECT_EQ(calls(), c.restart ? std::vector<std::string>{"Restart"} : std::vector<std::string>{});
  }
  // Without the dialog it is the game's reset, with the port's options reset when accepted.
  calls().clear();
  // The argument still holds GenericCancel from the loop's last pass, so the port's options are
  // left alone and just the game's body runs.
  Dispatch(confirm);  // declined
  EXPECT_THAT(calls(), ElementsAre("body"));
  calls().clear();
  g.Put<std::uint32_t>(confirm.locals, g.Name("ResetAccept"));
  Dispatch(confirm);
  // The port's options are reset before the game's body, with the category byte 1 as the argument.
  EXPECT_THAT(calls(), ElementsAre("PcOptionsResetDefaults(1)", "body"));
  EXPECT_TRUE(log.Contains("[Tolva options] Restarting the game to apply Video settings"));
}

TEST_F(OptionsStepsTest, OpensThePortsMenusFromTheOptionsScene) {
  struct Case {
    const char* function;
    int mode;
    bool graphics_menu;
    std::vector<std::string> want;
  };
  // The same callback leads to different menus by category: ResetTutorials opens the port's
  // controls menu in category 8 and stays the game's in 7. VideoOptions depends on the graphics
  // menu being in use as well. Where a menu opens, the body doesn't run.
  const Case cases[] = {
      {"Callback_VideoOptions", 1, true, {"GraphicsMenu"}},
      {"Callback_VideoOptions", 1, false, {"body"}},
      {"Callback_ResetTutorials", 8, false, {"ControlsMenu(0)"}},
      {"Callback_ResetTutorials", 7, false, {"body"}},
      {"Callback_ViewController", 2, false, {"ControlsMenu(1)"}},
  };
  std::vector<ScriptCall> runs;
  for (const Case& c : cases) runs.push_back(On(c.function));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    calls().clear();
    g.Put<std::uint8_t>(scene_ + 0x404, static_cast<std::uint8_t>(cases[i].mode));
    fakes().use_graphics_menu = cases[i].graphics_menu;
    Dispatch(runs[i]);
    EXPECT_EQ(calls(), cases[i].want) << cases[i].function << " " << cases[i].mode;
  }
  // Only the first row opened the graphics menu; the scene remembered then is still there after
  // the rows that followed.
  EXPECT_EQ(script::g_graphics_scene.load(), scene_);
  EXPECT_TRUE(log.Contains("[Tolva options] Opening the keyboard and mouse controls menu"));
}

TEST_F(StepsTest, HandsLobbyStepsOnOnlyInTheirModeAndFollowsTheirAnswer) {
  std::uint32_t cls = g.Class("DunPartyGame");
  ScriptCall call = g.Call(g.Function(cls, {.name = "NotifyInviteFailed"}), g.Object(cls, "Party"));
  // A client in a matchmade match retries a dropped invite, in live mode only.
  vastrel().fields.status.in_match = true;
  // In a match but not in live mode, the step isn't handed on: the body runs and no retry is
  // counted.
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_EQ(script::g_invite_retries.load(), 0);
  calls().clear();
  PlayLive();
  Dispatch(call);
  // No body runs now, so the game doesn't get to report the failure, and the retry is counted
  // instead.
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(script::g_invite_retries.load(), 1);
  // Out of a match the step falls through to the game's own failure.
  calls().clear();
  vastrel().fields.status.in_match = false;
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));
}

TEST_F(StepsTest, OpensTheOnlineMenuOfTheModeWhoseOnlineEntryWasChosen) {
  std::uint32_t cls = g.Class("UIScene_Versus");
  // Survival and Raid share the function that handles the chosen entry. This earlier pick is what
  // tells the step which of the two is meant, so it has to be dispatched first.
  std::uint32_t survival = g.Function(cls, {.name = "HandleSurvivalSelection"});
  std::uint32_t choose = g.Function(cls, {.name = "HandleSurvivalAndRaidMatchModeSelection",
                                          .params = {{.name = "SelectedOption"}, {.name = "bIsSimulating", .kind = "BoolProperty", .mask = 1}}});
  std::uint32_t scene = g.Object(cls, "Versus");
  ScriptCall pick = g.Call(survival, scene);
  ScriptCall select = g.Call(choose, scene);
  PlayLive();
  // The fake names entry 3 as the online one, and the call below selects that same entry.
  fakes().survival_online = 3;
  g.Put<std::uint32_t>(select.locals, 3);
  Dispatch(pick);
  // The flag is the lowest bit of the word after SelectedOption. A simulated choice goes to the
  // game's body even though the online entry is selected.
  g.Put<std::uint32_t>(select.locals + 4, 1);  // simulated: the game's own
  Dispatch(select);
  g.Put<std::uint32_t>(select.locals + 4, 0);
  Dispatch(select);
  // The two bodies belong to the pick and the simulated choice. The real choice opens the menu in
  // place of its body.
  EXPECT_THAT(calls(), ElementsAre("body", "body", "VersusOnlineMenu(1)"));
  EXPECT_TRUE(log.Contains("[Tolva online] Opening the Survival online menu"));
}

}  // namespace
}  // namespace tolva::testing
