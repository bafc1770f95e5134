// A Vastrel room through its life: hosting, the matchmade lobby, finding the
// host's party, losing the room; and the start-up party with the launcher's join.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rex/system/xam/vastrel.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script_fixture.h"
#include "testing/online_state.h"

namespace tolva::testing {
namespace {

// The hosting call the fake service notes: the game's own title id, ten players, the party type.
std::string Hosted(int party_type) {
  // The title id is printed as eight hex digits. The type is the service's own number, which runs
  // opposite to the script's: the hosting test maps script type 1 (joinable) to 0 here and script
  // type 0 (invite only) to 1.
  return fmt::format("vastrel::HostGame({:08X}, 10, {})", rex::system::xam::vastrel::TitleId(), party_type);
}

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The front end with its party functions, a player controller and its input.
class RoomTest : public ScriptTest {
 protected:
  // The state under test lives in globals of the script namespace that outlast a fixture, so it is
  // cleared before anything is built and again in the destructor.
  RoomTest() {
    Reset();
    front_class = g.Class("UIScene_FrontEnd");
    // Each function gets a body that notes its own name, so calls() shows in order which script
    // functions the code under test ran. A test that needs another function registers it the same
    // way through OnRun.
    for (const char* name : {"CreateSystemLinkParty", "DestroyPartyForLocal", "CreateLocalParty",
                             "CreateLIVEParty", "ConditionalCreatePartySession"}) {
      fn[name] = g.Function(front_class, {.name = name});
      OnRun(fn[name], name);
    }
    // The size of 0x400 leaves room for the byte at 0x3E8 that InMainMenu writes.
    front_scene = g.Object(front_class, "FrontEnd", 0, 0x400);
    std::uint32_t pc = g.Class("DunPC");
    for (const char* name : {"ReturnToMainMenu", "NotifyInviteFailed"}) {
      fn[name] = g.Function(pc, {.name = name});
      OnRun(fn[name], name);
    }
    controller = g.Object(pc, "PC");
    std::uint32_t input_class = g.Class("DunInput");
    // The input object is created with the controller as its third argument. The hooks are handed
    // just this tick's context, yet NotifyInviteFailed is expected to run on the controller, so
    // they have to find it from here.
    tick = g.Call(g.Function(input_class, {.name = "Tick"}), g.Object(input_class, "Input", controller));
    live_call = g.Call(fn["CreateLIVEParty"], front_scene);
  }
  ~RoomTest() override { Reset(); }

  // Tests with a table of cases also call this between cases, because flags such as g_room_failed
  // stay set once a case has raised them. A party type of -1 means that none was chosen, while 0
  // is a real type (invite only). Console variables are not touched here, so a test sets those
  // itself.
  static void Reset() {
    script::g_online_party_type.store(-1);
    script::g_room_failed.store(false);
    script::g_startup_party_type.store(-1);
    script::g_pending_startup_party.store(0);
    script::g_creating_startup_party.store(false);
    script::g_front_end_scene.store(0);
    script::g_front_end_class.store(0);
    script::g_front_end.store(false);
    script::g_room_message_pending.store(false);
    script::g_live_join_failed.store(false);
    script::g_match_join_failed.store(false);
    script::g_matchmade_lobby_lost.store(false);
    script::g_host_leave_requested.store(false);
    script::g_matchmade_match.store(false);
    script::g_online_menu_game.store(0);
    script::testing::ForgetStartupParty();
  }

  // Registers a body for the function's bytecode that records the call instead of running script.
  // The name is captured by value because the lambda outlives this call.
  void OnRun(std::uint32_t function, std::string name) {
    bodies.On(kScriptBody, g.Bytecode(function), [this, name](PPCContext& ctx, std::uint8_t* b) {
      Note(name);
      // Register r4 holds the address of the script frame, from which the locals pointer and the
      // object are read. A frame without locals records 0 rather than reading through a null
      // pointer.
      std::uint32_t locals = script::LoadU32(b, ctx.r4.u32 + script::kFrameLocals);
      last_locals[name] = locals == 0 ? 0 : script::LoadU32(b, locals + 4);
      ran_on[name] = script::LoadU32(b, ctx.r4.u32 + script::kFrameObject);
    });
  }

  // Sets the three globals that describe the front end, plus the top bit of the byte at 0x3E8,
  // which tells the title screen from the main menu. With title_screen true the front end is
  // present, but code that waits for the main menu must keep waiting.
  void InMainMenu(bool title_screen = false) {
    script::g_front_end.store(true);
    script::g_front_end_scene.store(front_scene);
    script::g_front_end_class.store(front_class);
    g.Put<std::uint8_t>(front_scene + 0x3E8, title_screen ? 0x80 : 0);
  }

  // A failed ASSERT leaves just this helper, not the test that called it, so the test would run on
  // with the old mode.
  static void PlayOnline(bool live = false) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", "online"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", live ? "true" : "false"));
  }

  std::uint32_t front_class = 0, front_scene = 0, controller = 0;
  std::map<std::string, std::uint32_t> fn;
  std::map<std::string, std::uint32_t> last_locals;  // word 4 of the locals each body ran with
  // The object each body last ran on, by function name.
  std::map<std::string, std::uint32_t> ran_on;
  ScriptCall tick, live_call;
};

// --- Hosting ----------------------------------------------------------------

TEST_F(RoomTest, HostsTheRoomOfTheChosenKindBeforeTheSystemLinkParty) {
  PlayOnline();
  struct Case {
    int party_type;
    std::string host, log;
  };
  const Case cases[] = {
      {-1, Hosted(0), "[Tolva online] Hosting an Joinable party on Vastrel"},
      {1, Hosted(0), "[Tolva online] Hosting an Joinable party on Vastrel"},
      {0, Hosted(1), "[Tolva online] Hosting an Invite only party on Vastrel"},
  };
  for (const Case& c : cases) {
    calls().clear();
    script::g_online_party_type.store(c.party_type);
    // True tells the caller that the party was handled here, so the CreateLIVEParty body must not
    // show up in the calls.
    EXPECT_TRUE(script::CreateOnlineParty(live_call.ctx, base, fn["CreateLIVEParty"])) << c.party_type;
    EXPECT_THAT(calls(), ElementsAre(c.host, "CreateSystemLinkParty")) << c.party_type;
    EXPECT_TRUE(log.Contains(c.log)) << c.party_type;
  }
}

TEST_F(RoomTest, OutsideOnlineModeTheGamesLivePartyRuns) {
  // The two rounds are offline without the live service and online with it. In both the result is
  // false and nothing is called, which leaves the party to the game.
  for (bool live : {false, true}) {
    calls().clear();
    ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", live ? "online" : "offline"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", live ? "true" : "false"));
    EXPECT_FALSE(script::CreateOnlineParty(live_call.ctx, base, fn["CreateLIVEParty"]));
    EXPECT_THAT(calls(), IsEmpty());
  }
  // A front end without the System Link party leaves it to the game.
  PlayOnline();
  // The context is the same one that hosted a room in the test above. What differs is the function
  // passed in, whose class has no CreateSystemLinkParty, so the lookup goes by that function's
  // class.
  std::uint32_t other = g.Class("UIScene_Other");
  std::uint32_t own = g.Function(other, {.name = "CreateLIVEParty"});
  EXPECT_FALSE(script::CreateOnlineParty(live_call.ctx, base, own));
  EXPECT_TRUE(log.Contains("[Tolva online] CreateSystemLinkParty not found; the party is left to the game"));
}

// --- The matchmade lobby ----------------------------------------------------

TEST_F(RoomTest, LaunchesTheLobbyThroughTheFrontEndsOwnCustomMatch) {
  std::uint32_t party_class = g.Class("DunPartyGameInfo");
  // The match mode is a single byte, which the test reads and writes at 0x60 of the party game.
  g.Property(party_class, {.name = "CurrMatchMode", .kind = "ByteProperty", .element_size = 1});
  std::uint32_t party_game = g.Object(party_class, "PartyGame");
  std::uint32_t select = g.Function(
      front_class, {.name = "HandleCustomMatchSelection",
                    .params = {{.name = "SelectedGameMode", .kind = "ByteProperty", .element_size = 1}}});
  std::uint32_t launch = g.Function(front_class, {.name = "LaunchCustomMatch"});
  // This function exists from the start, yet the first survival launch below does not call it:
  // without the shared selection function the launch takes the Versus path instead.
  std::uint32_t survival = g.Function(front_class, {.name = "HandleSurvivalSelection"});
  OnRun(select, "HandleCustomMatchSelection");
  OnRun(launch, "LaunchCustomMatch");
  OnRun(survival, "HandleSurvivalSelection");
  InMainMenu();
  // The start value 7 differs from the 2 that a launch writes, so an untouched byte can be told
  // from a written one.
  g.Put<std::uint8_t>(party_game + 0x60, 7);

  // Nothing changes before every check passed.
  EXPECT_FALSE(script::LaunchMatchmadeLobby(tick.ctx, base, party_game, -1, 0));
  EXPECT_FALSE(script::LaunchMatchmadeLobby(tick.ctx, base, 0, 5, 0));
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(g.Get<std::uint8_t>(party_game + 0x60), 7);
  EXPECT_EQ(script::g_lobby_playlist.load(), -1);
  EXPECT_TRUE(log.Contains(
      "[Tolva online] The matchmade lobby cannot be opened (the party game or front end is not as expected)"));

  // Survival without its shared selection function is set up as Versus'.
  EXPECT_TRUE(script::LaunchMatchmadeLobby(tick.ctx, base, party_game, 16, 0));
  EXPECT_THAT(calls(), ElementsAre("vastrel::HoldNextMatch", "HandleCustomMatchSelection", "LaunchCustomMatch"));
  EXPECT_EQ(g.Get<std::uint8_t>(party_game + 0x60), 2);
  EXPECT_EQ(script::g_lobby_playlist.load(), 16);
  EXPECT_TRUE(script::g_matchmade_match.load());
  EXPECT_EQ(ran_on["LaunchCustomMatch"], front_scene);
  EXPECT_TRUE(log.Contains(
      "[Tolva online] Survival's and Hunt's selection functions were not found: the lobby is set up as Versus'"));
  EXPECT_TRUE(log.Contains("[Tolva online] The party opens a matchmade lobby of playlist 16"));

  // With it, survival picks its private option.
  std::uint32_t both = g.Function(front_class, {.name = "HandleSurvivalAndRaidMatchModeSelection",
                                                .params = {{.name = "SelectedOption"}, {.name = "bIsSimulating"}}});
  OnRun(both, "HandleSurvivalAndRaidMatchModeSelection");
  calls().clear();
  EXPECT_TRUE(script::LaunchMatchmadeLobby(tick.ctx, base, party_game, 16, 0));
  EXPECT_THAT(calls(), ElementsAre("vastrel::HoldNextMatch", "HandleSurvivalSelection",
                                   "HandleSurvivalAndRaidMatchModeSelection", "LaunchCustomMatch"));
  // Both parameters take four bytes, so SelectedOption is word 0 of the locals and bIsSimulating
  // is the word at offset 4 that OnRun records.
  EXPECT_EQ(last_locals["HandleSurvivalAndRaidMatchModeSelection"], 1u);  // bIsSimulating
}

// --- Finding the host's party ----------------------------------------------

TEST_F(RoomTest, SearchesFourTimesThenLeavesTheRoomOrJoinsWhatWasFound) {
  std::uint32_t cls = g.Class("UIScene_SystemLink");
  std::uint32_t complete = g.Function(cls, {.name = "OnFindOnlineGamesComplete"});
  std::uint32_t refresh = g.Function(cls, {.name = "RefreshSearch"});
  std::uint32_t join = g.Function(cls, {.name = "Callback_OnJoinSelected"});
  OnRun(refresh, "RefreshSearch");
  OnRun(join, "Callback_OnJoinSelected");
  // The scene is 0x500 bytes long so that the result count at 0x424 lies inside it.
  ScriptCall call = g.Call(complete, g.Object(cls, "SystemLink", 0, 0x500));

  script::JoinFoundParty(call.ctx, base, complete);  // no search asked for
  EXPECT_THAT(calls(), IsEmpty());
  script::g_join_searches.store(4);
  for (int i = 0; i < 4; ++i) script::JoinFoundParty(call.ctx, base, complete);
  EXPECT_THAT(calls(), ElementsAre("RefreshSearch", "RefreshSearch", "RefreshSearch", "vastrel::Leave"));
  std::vector<std::string> lines = log.texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Tolva online] No party in the room yet; searching again"), 3);
  EXPECT_TRUE(log.Contains("[Tolva online] No party found in the room; leaving it"));

  calls().clear();
  script::g_join_searches.store(4);
  // With two results the first completion joins at once, though four searches were allowed. The
  // counter then drops to 0, so a later completion is not taken for part of this join.
  g.Put<std::uint32_t>(call.object + 0x424, 2);
  script::JoinFoundParty(call.ctx, base, complete);
  EXPECT_THAT(calls(), ElementsAre("Callback_OnJoinSelected"));
  EXPECT_EQ(script::g_join_searches.load(), 0);
  EXPECT_TRUE(log.Contains("[Tolva online] Joining the room's party (2 found)"));
}

// Buttons 3 and 4 are removed in place and the rest keep their order: {1, 3, 2, 4, 4} becomes {1,
// 2} and the count goes from 5 to 2. A list can end up empty.
TEST_F(RoomTest, TrimsTheInviteButtonsOfShortListsOnly) {
  struct Case {
    std::vector<std::uint8_t> buttons, want;
  };
  // All 65 entries are a value that is removed from short lists, so getting the list back
  // unchanged shows that its length alone stopped the trimming.
  std::vector<std::uint8_t> long_list(65, 3);
  const Case cases[] = {
      {{1, 3, 2, 4, 4}, {1, 2}},
      {{3, 4}, {}},
      {{0, 1, 2}, {0, 1, 2}},
      {long_list, long_list},
  };
  std::uint32_t scene = g.Object(g.Class("UIScene_WhatsUp"), "WhatsUp", 0, 0x400);
  for (const Case& c : cases) {
    std::uint32_t data = g.Alloc(128);
    g.PutBytes(data, c.buttons);
    // The list is a data pointer at 0x380 with its count at 0x384. Trimming rewrites the count, so
    // it is read again below and the bytes are compared just up to the new count.
    g.Put<std::uint32_t>(scene + 0x380, data);
    g.Put<std::uint32_t>(scene + 0x384, static_cast<std::uint32_t>(c.buttons.size()));
    script::TrimManageInviteButtons(base, scene);
    std::uint32_t count = g.Get<std::uint32_t>(scene + 0x384);
    EXPECT_EQ(g.GetBytes(data, count), c.want) << c.buttons.size();
  }
  g.Put<std::uint32_t>(scene + 0x380, 0);  // no list: nothing to do
  script::TrimManageInviteButtons(base, scene);
}

// --- Losing the room ---------------------------------------------------------

TEST_F(RoomTest, ALostRoomBringsThePlayerBackToASoundMainMenu) {
  struct Case {
    std::string name;
    bool main_menu, live;
    int lost, failed;
    std::vector<std::string> calls;
    bool room_failed;
  };
  const Case cases[] = {
      {"failed in a match", false, false, 0, 1, {"ReturnToMainMenu"}, true},
      {"ended in a match", false, false, 1, 0, {"ReturnToMainMenu"}, false},
      {"ended in the main menu", true, false, 1, 0, {"DestroyPartyForLocal", "CreateLocalParty"}, false},
      {"ended with the live service", false, true, 1, 0, {}, false},
      {"failed with the live service", false, true, 0, 1, {"ReturnToMainMenu"}, true},
  };
  for (const Case& c : cases) {
    // Without this, g_room_failed from the first case would still be set in the second, which
    // expects false. The recorded locals are cleared too, so that a word from an earlier return
    // cannot satisfy this case.
    Reset();
    calls().clear();
    last_locals.clear();
    PlayOnline(c.live);
    if (c.main_menu) InMainMenu();
    vastrel().fields.lost_rooms = c.lost;
    vastrel().fields.failed_rooms = c.failed;
    script::ReturnToMainMenuWhenRoomLost(tick.ctx, base);
    EXPECT_EQ(CallsOf({"ReturnToMainMenu", "DestroyPartyForLocal", "CreateLocalParty"}), c.calls) << c.name;
    EXPECT_EQ(script::g_room_failed.load(), c.room_failed) << c.name;
    if (!c.main_menu && !c.calls.empty()) EXPECT_EQ(last_locals["ReturnToMainMenu"], 1u) << c.name;
    // Type 4 is Local, the value that GetPartyType is then answered with outside a room.
    if (c.main_menu) EXPECT_EQ(script::g_startup_party_type.load(), 4) << c.name;
    // The loss is taken in each case, even where the live service is on and no call follows, so
    // the next tick does not handle it again.
    EXPECT_EQ(vastrel().fields.lost_rooms, 0) << c.name;
  }
  EXPECT_TRUE(log.Contains("[Tolva online] The room failed: back to the main menu"));
  EXPECT_TRUE(log.Contains("[Tolva online] The room ended: the party in the main menu becomes Local"));
}

// The failed room causes the return at once but leaves its message pending. Neither the match nor
// the title screen may use the message up; the first call in the main menu shows it, and the
// second finds nothing pending.
TEST_F(RoomTest, TheRoomsMessageBoxWaitsForTheMainMenu) {
  PlayOnline();
  vastrel().fields.failed_rooms = 1;
  script::ReturnToMainMenuWhenRoomLost(tick.ctx, base);
  script::ShowRoomMessage(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("ReturnToMainMenu"));
  InMainMenu(true);
  script::ShowRoomMessage(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("ReturnToMainMenu"));
  InMainMenu();
  script::ShowRoomMessage(tick.ctx, base);
  script::ShowRoomMessage(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("ReturnToMainMenu", "NotifyInviteFailed"));
  EXPECT_EQ(ran_on["NotifyInviteFailed"], controller);
}

// Outside the main menu the two failure flags must survive the call, because the second call still
// has to act on them. The work is then split over two ticks: first the old party becomes Local,
// then CreatePendingStartupParty hosts the new one.
TEST_F(RoomTest, AFailedMatchJoinMakesThePartyLocalThenHostsANewOne) {
  PlayOnline();
  script::g_live_join_failed.store(true);
  script::g_match_join_failed.store(true);
  script::ReturnToMainMenuWhenRoomLost(tick.ctx, base);  // not yet in the main menu
  EXPECT_THAT(calls(), IsEmpty());
  InMainMenu();
  script::ReturnToMainMenuWhenRoomLost(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("DestroyPartyForLocal", "CreateLocalParty"));
  EXPECT_EQ(script::g_pending_startup_party.load(), 1);
  EXPECT_EQ(script::g_online_menu_notice.load(), script::OnlineMenuNotice::kJoinFailedNotice);

  // The next tick hosts the new party and opens the online menu to search again.
  calls().clear();
  // The number of the online menu's game is handed on unchanged, so 2 here gives
  // VersusOnlineMenu(2).
  script::g_online_menu_game.store(2);
  script::CreatePendingStartupParty(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre(Hosted(0), "CreateSystemLinkParty",
                                   "VersusOnlineMenu(2)"));
  EXPECT_EQ(ran_on["CreateSystemLinkParty"], front_scene);
  // The party functions run on the tick's own context and use r3 for their object. It must hold
  // the tick's object again afterwards, or the rest of the tick would run on the front end.
  EXPECT_EQ(tick.ctx.r3.u32, tick.object);
}

// A member who is not the leader gets neither a menu nor a notice. For a leader whose match is
// still running, the match is ended before the menu opens.
TEST_F(RoomTest, OnlyTheLeaderOfALostMatchmadeLobbyGetsTheOnlineMenu) {
  struct Case {
    bool leader, in_match;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false, true, {}},
      {true, false, {"VersusOnlineMenu(1)"}},
      {true, true, {"vastrel::EndMatch", "VersusOnlineMenu(1)"}},
  };
  for (const Case& c : cases) {
    calls().clear();
    script::g_online_menu_notice.store(script::OnlineMenuNotice::kNoNotice);
    script::g_online_menu_game.store(1);
    vastrel().fields.status.party_leader = c.leader;
    vastrel().fields.status.in_match = c.in_match;
    script::g_matchmade_lobby_lost.store(true);
    // InMainMenu left this true in the previous case, so it is cleared to test the wait each time.
    script::g_front_end.store(false);
    script::HandleMatchmadeLobbyLost(base);  // waits for the main menu
    EXPECT_TRUE(script::g_matchmade_lobby_lost.load());
    InMainMenu();
    script::HandleMatchmadeLobbyLost(base);
    EXPECT_EQ(calls(), c.calls) << c.leader << c.in_match;
    EXPECT_EQ(script::g_online_menu_notice.load(), c.leader ? script::OnlineMenuNotice::kRoomClosedNotice
                                                            : script::OnlineMenuNotice::kNoNotice);
  }
}

// Without a request nothing happens. A request is used up by the first call, so the two calls
// after it give a single ReturnToMainMenu.
TEST_F(RoomTest, TheLobbysHostLeavesByItsOwnReturnToMainMenu) {
  script::HostLeaveMatchmadeLobby(tick.ctx, base);
  EXPECT_THAT(calls(), IsEmpty());
  script::g_host_leave_requested.store(true);
  script::g_left_lobby_by_choice.store(true);
  script::HostLeaveMatchmadeLobby(tick.ctx, base);
  script::HostLeaveMatchmadeLobby(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("ReturnToMainMenu"));
  EXPECT_EQ(last_locals["ReturnToMainMenu"], 1u);
  // The choice is taken by this leave, not left for the game's next return.
  EXPECT_FALSE(script::g_left_lobby_by_choice.load());
}

// --- The start-up party -----------------------------------------------------

TEST_F(RoomTest, ChoosesTheStartUpPartyFromTheOptionAndTheService) {
  struct Case {
    std::string wanted;
    bool reachable;
    std::string refusal;
    bool room_failed;
    int startup_type, online_type;
    std::string log;
  };
  const Case cases[] = {
      {"local", true, "", false, 4, -1, "[Tolva online] Startup party: local (Local)"},
      {"system_link", true, "", false, 3, -1, "[Tolva online] Startup party: system_link (System Link)"},
      {"invite_only", true, "", false, -1, 0, "[Tolva online] Startup party: invite_only (Vastrel)"},
      {"joinable", true, "", false, -1, 1, "[Tolva online] Startup party: joinable (Vastrel)"},
      {"joinable", false, "", false, 4, -1, "[Tolva online] Vastrel did not answer: starting in Local"},
      {"joinable", true, "banned", false, 4, -1, "[Tolva online] Vastrel refused the sign-in (banned): starting in Local"},
      {"joinable", true, "", true, 4, -1, "[Tolva online] The last room failed: starting in Local"},
  };
  ScriptCall call = g.Call(fn["ConditionalCreatePartySession"], front_scene);
  for (const Case& c : cases) {
    // This has to come before the case's own g_room_failed is stored, since it clears that flag.
    Reset();
    calls().clear();
    ASSERT_TRUE(rex::cvar::SetFlagByName("startup_party", c.wanted));
    vastrel().fields.reachable = c.reachable;
    vastrel().fields.sign_in_refusal = c.refusal;
    script::g_room_failed.store(c.room_failed);
    script::CreateStartupParty(call.ctx, base);
    EXPECT_THAT(calls(), ElementsAre("ConditionalCreatePartySession")) << c.wanted;
    EXPECT_EQ(script::g_startup_party_type.load(), c.startup_type) << c.log;
    EXPECT_EQ(script::g_online_party_type.load(), c.online_type) << c.log;
    EXPECT_TRUE(log.Contains(c.log)) << c.log;
    EXPECT_EQ(script::testing::BootParty(), 0);
    // The fallback to Local is not written back into the player's option.
    EXPECT_EQ(rex::cvar::GetFlagByName("startup_party"), c.wanted);
  }
  // The refusal came from the last case but one. The notice outlives the Reset and the choice that
  // followed, and waits until it is taken.
  EXPECT_EQ(script::TakeRefusalNotice(), "banned");
}

TEST_F(RoomTest, ALocalPartyMadeDuringTheChoiceIsReplacedInTheMainMenu) {
  struct Case {
    std::string wanted;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"system_link", {"CreateSystemLinkParty"}},
      {"joinable", {Hosted(0), "CreateSystemLinkParty"}},
      {"local", {}},
  };
  for (const Case& c : cases) {
    Reset();
    ASSERT_TRUE(rex::cvar::SetFlagByName("startup_party", c.wanted));
    vastrel().fields.reachable = true;
    ScriptCall call = g.Call(fn["ConditionalCreatePartySession"], front_scene);
    // This body stands in for the game making a Local party while CreateStartupParty is still
    // running it. Just then does ReplaceStartupLocalParty note a replacement; the same call after
    // the choice must add none.
    bodies.On(kScriptBody, g.Bytecode(fn["ConditionalCreatePartySession"]),
              [](PPCContext&, std::uint8_t*) { script::ReplaceStartupLocalParty(); });
    script::CreateStartupParty(call.ctx, base);
    script::ReplaceStartupLocalParty();  // outside the choice: no effect
    calls().clear();
    script::CreatePendingStartupParty(tick.ctx, base);  // not in the main menu yet
    EXPECT_THAT(calls(), IsEmpty()) << c.wanted;
    InMainMenu();
    script::CreatePendingStartupParty(tick.ctx, base);
    script::CreatePendingStartupParty(tick.ctx, base);  // made once
    EXPECT_EQ(calls(), c.calls) << c.wanted;
    EXPECT_FALSE(script::g_creating_startup_party.load());
  }
}

// The game's function writes 1 as its answer. A start-up type other than -1 overwrites it, but
// inside a room the game's answer stands: type 4 gives 4 outside and 1 inside.
TEST_F(RoomTest, AnswersThePartyTypeOnlyOutsideARoom) {
  std::uint32_t cls = g.Class("DunProfileSettings");
  std::uint32_t get = g.Function(cls, {.name = "GetPartyType"});
  ScriptCall call = g.Call(get, g.Object(cls, "Profile"));
  bodies.On(kScriptBody, g.Bytecode(get), [](PPCContext& ctx, std::uint8_t* b) { b[ctx.r5.u32] = 1; });
  struct Case {
    int startup_type;
    bool in_room;
    std::uint8_t want;
  };
  for (const Case& c : {Case{-1, false, 1}, Case{3, false, 3}, Case{4, false, 4}, Case{4, true, 1}}) {
    script::g_startup_party_type.store(c.startup_type);
    vastrel().fields.in_room = c.in_room;
    // The function writes its result to the address in r5, and the context is shared by the cases,
    // so the address is set anew for each.
    call.ctx.r5.u64 = call.result;
    script::AnswerPartyType(call.ctx, base);
    EXPECT_EQ(g.Get<std::uint8_t>(call.result), c.want) << c.startup_type << c.in_room;
  }
}

// --- The launcher's join ----------------------------------------------------

class LauncherJoinTest : public RoomTest {
 protected:
  // The test's name is part of the folder's name, so tests do not find each other's request files.
  // EXPECT is used because ASSERT returns a value-less statement that a constructor does not
  // allow.
  LauncherJoinTest() {
    folder = std::filesystem::temp_directory_path() /
             ("tolva_join_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(rex::cvar::SetFlagByName("user_data_root", folder.string()));
    vastrel().fields.reachable = true;
    vastrel().fields.connected = true;
  }
  ~LauncherJoinTest() override { std::filesystem::remove_all(folder); }

  // The temporary stream is closed at the end of the statement, so the text is on file before the
  // next call looks for it.
  void Request(const std::string& text) { std::ofstream(folder / "vastrel-join-request.txt") << text; }
  bool RequestWaits() const { return std::filesystem::exists(folder / "vastrel-join-request.txt"); }

  std::filesystem::path folder;
};

TEST_F(LauncherJoinTest, TheRequestFileIsReadOnlyWhenPlainAndOnlyItsStart) {
  const auto file = folder / "vastrel-join-request.txt";
  // A FIFO would block an ordinary open until a writer comes: it is dropped unread.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(script::TakeJoinRequestFile(), "");
  EXPECT_FALSE(RequestWaits());
  // A huge file gives its first line without being read whole.
  {
    std::ofstream out(file, std::ios::binary);
    out << "ABCD-EFGH\r\n";
    out << std::string(8 << 20, 'x');
  }
  // The carriage return is cut off with the line end, but the dash stays: turning the text into a
  // bare code happens later, in JoinRoomFromLauncher.
  EXPECT_EQ(script::TakeJoinRequestFile(), "ABCD-EFGH");
  EXPECT_FALSE(RequestWaits());
  std::filesystem::create_directory(file);
  EXPECT_EQ(script::TakeJoinRequestFile(), "");
}

TEST_F(LauncherJoinTest, ARequestLeftByAnEarlierGameIsDroppedUnread) {
  Request("ABCDEFGH");
  const auto file = folder / "vastrel-join-request.txt";
  // An hour back lies before this process started. The second request has the same text, so its
  // age alone decides.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(script::TakeJoinRequestFile(), "");
  EXPECT_FALSE(RequestWaits());
  Request("ABCDEFGH");  // written while this game runs
  EXPECT_EQ(script::TakeJoinRequestFile(), "ABCDEFGH");
}

TEST_F(LauncherJoinTest, JoinsTheFlagsCodeOncePastTheTitleScreenThenSearchesForTheHost) {
  // The code is accepted in lower case with a dash and reaches JoinGame as ABCDEFGH. The title
  // screen and a pending start-up party each hold it back without losing it, and once used it is
  // not joined again.
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_join_code", "abcd-efgh"));
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kWorking;
  InMainMenu(true);
  script::JoinRoomFromLauncher(base);
  EXPECT_THAT(CallsOf({"vastrel::JoinGame"}), IsEmpty());
  InMainMenu();
  script::g_pending_startup_party.store(1);  // the start-up party is not there yet
  script::JoinRoomFromLauncher(base);
  EXPECT_THAT(CallsOf({"vastrel::JoinGame"}), IsEmpty());
  script::g_pending_startup_party.store(0);
  script::JoinRoomFromLauncher(base);
  script::JoinRoomFromLauncher(base);
  EXPECT_THAT(CallsOf({"vastrel::JoinGame"}), ElementsAre("vastrel::JoinGame(ABCDEFGH)"));

  // Still working, then in another room: waiting; then in the asked room.
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kConnected;
  vastrel().fields.status.code = "ZZZZZZZZ";
  script::JoinRoomFromLauncher(base);
  EXPECT_EQ(script::g_join_searches.load(), 0);
  // The service's code is written differently from the one passed to JoinGame, so the two must be
  // compared in the same form. A match allows four searches, the number that JoinFoundParty counts
  // down.
  vastrel().fields.status.code = "abcd-efgh";
  script::JoinRoomFromLauncher(base);
  EXPECT_EQ(script::g_join_searches.load(), 4);
  EXPECT_TRUE(script::g_open_browser.load());
  EXPECT_TRUE(log.Contains("[Tolva online] In the room the launcher asked for: looking for the host's party"));
}

// Being connected to the asked room ends the join here: no searches are allowed and the browser
// stays closed.
TEST_F(LauncherJoinTest, WithTheLiveServiceTheRoomIsEnteredWithoutASearch) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("vastrel_join_code", "ABCDEFGH"));
  InMainMenu();
  script::JoinRoomFromLauncher(base);
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kConnected;
  vastrel().fields.status.code = "ABCDEFGH";
  script::JoinRoomFromLauncher(base);
  EXPECT_EQ(script::g_join_searches.load(), 0);
  EXPECT_FALSE(script::g_open_browser.load());
}

TEST_F(LauncherJoinTest, RefusedOrFailedJoinsAreDropped) {
  InMainMenu();
  // A non-empty result from JoinGame is the reason for a refusal. The request is used up all the
  // same, and the reason is passed on to TellJoinRefused.
  vastrel().fields.join_result = "room_full";
  Request("abcd-efgh\nmore\n");
  script::JoinRoomFromLauncher(base);
  EXPECT_FALSE(RequestWaits());
  EXPECT_THAT(CallsOf({"vastrel::JoinGame", "vastrel::TellJoinRefused"}),
              ElementsAre("vastrel::JoinGame(ABCDEFGH)", "vastrel::TellJoinRefused(room_full)"));
  EXPECT_TRUE(log.Contains("[Tolva online] Not joining the room the launcher asked for: room_full"));

  // A join that fails is dropped with the client's error.
  calls().clear();
  vastrel().fields.join_result.clear();
  // The call above was the first and looked for the file. These 59 bring the count to 60, so the
  // next call, the 61st, looks again and finds the new request.
  for (int i = 0; i < 59; ++i) script::JoinRoomFromLauncher(base);
  Request("ABCDEFGH");
  script::JoinRoomFromLauncher(base);
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kFailed;
  vastrel().fields.status.error = "timeout";
  script::JoinRoomFromLauncher(base);
  // The failure has already been handled, so this call must not try the same code again.
  script::JoinRoomFromLauncher(base);
  EXPECT_THAT(CallsOf({"vastrel::JoinGame"}), ElementsAre("vastrel::JoinGame(ABCDEFGH)"));
  EXPECT_TRUE(log.Contains("[Tolva online] Joining the room the launcher asked for failed (timeout)"));
}

TEST_F(LauncherJoinTest, LooksForTheFileEverySixtiethTickAndKeepsAWaitingCodeOverAnInvalidOne) {
  InMainMenu(true);  // the codes wait on the title screen
  script::JoinRoomFromLauncher(base);  // the first look finds nothing
  Request("ABCDEFGH");
  for (int i = 0; i < 59; ++i) script::JoinRoomFromLauncher(base);
  EXPECT_TRUE(RequestWaits());
  script::JoinRoomFromLauncher(base);  // the 61st call looks again
  EXPECT_FALSE(RequestWaits());

  Request("bad code");
  // These are calls 62 to 121, and the last of them looks at the file. The invalid text is dropped
  // with a log line, while ABCDEFGH from call 61 still waits and is joined once the title screen
  // is gone.
  for (int i = 0; i < 60; ++i) script::JoinRoomFromLauncher(base);
  EXPECT_FALSE(RequestWaits());
  EXPECT_TRUE(log.Contains("[Tolva online] The launcher's room code is not a valid code; nothing to join"));
  InMainMenu();
  script::JoinRoomFromLauncher(base);
  EXPECT_THAT(CallsOf({"vastrel::JoinGame"}), ElementsAre("vastrel::JoinGame(ABCDEFGH)"));
}

}  // namespace
}  // namespace tolva::testing
