// The dispatcher's online steps for invites, the silent host, host
// migration, the lobby's vote and leaving a matchmade lobby.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/reflection.h"
#include "script/state.h"

namespace tolva::testing {
namespace {

using namespace std::chrono_literals;
using script::LobbyStep;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The guest address that holds the pointer to the current world. CloseSilentHost is given only the
// memory base and starts from here.
constexpr std::uint32_t kCurrentWorld = 0x83429828;
// The property flag given to the GRI values that belong to a round, GameStatus and GoalScore, but
// not to its WorldInfo link.
constexpr std::uint64_t kReplicated = 0x20;

class LobbyStepsTest : public MatchTest {
 protected:
  // True means the step has dealt with the call and the game's own function is to be skipped;
  // false lets the game's function run.
  bool Run(LobbyStep step, ScriptCall& call) { return script::RunLobbyStep(step, call.ctx, base, call.function); }
  // Without an object the call gets a fresh one of the owner's class. Tests that must inspect the
  // object afterwards pass their own.
  ScriptCall CallOf(std::string_view owner, FunctionShape shape, std::uint32_t object = 0) {
    std::uint32_t cls = g.Class(owner);
    std::uint32_t fn = g.Function(cls, shape);
    return g.Call(fn, object != 0 ? object : g.Object(cls, "Object"));
  }
};

TEST_F(LobbyStepsTest, RetriesADroppedMatchInviteThreeTimesThenLeavesTheHostsRoom) {
  ScriptCall call = CallOf("DunPartyGame", {.name = "NotifyInviteFailed"});
  // With both set, the failed invite belongs to a matchmade match whose room the player is already
  // in, so giving up has to leave that room and mark the match join as failed too.
  vastrel().fields.status.in_match = true;
  vastrel().fields.in_room = true;
  // Each of the first three failures is taken over and a new try is scheduled. The fourth is
  // passed on to the game, the count goes back to 0 for the next invite, and the room is left
  // once.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Run(LobbyStep::kInviteFailed, call)) << i;
  EXPECT_NE(script::g_invite_retry_at.load(), 0);
  EXPECT_FALSE(Run(LobbyStep::kInviteFailed, call));
  EXPECT_EQ(script::g_invite_retries.load(), 0);
  EXPECT_THAT(calls(), ElementsAre("vastrel::Leave"));
  EXPECT_TRUE(script::g_live_join_failed.load());
  EXPECT_TRUE(script::g_match_join_failed.load());
  EXPECT_TRUE(log.Contains("[Tolva online] The host's Live party could not be joined: leaving its room (a matchmade "
                           "match: an online party follows, and the menu to search again)"));
}

// Lays out the chain that the step follows: world + 0x124 to the driver, driver + 4 to the
// connection. The driver's time at 0x140 is 500 s, and the connection's last-heard time at 0x114
// is set in each case.
class SilentHostTest : public LobbyStepsTest {
 protected:
  SilentHostTest() {
    std::uint32_t world = g.Object(g.Class("World"), "World");
    driver = g.Object(g.Class("IpNetDriverLive"), "Driver");
    connection = g.Object(g.Class("IpConnectionLive"), "Connection");
    g.Put<std::uint32_t>(world + 0x124, driver);
    g.Put<std::uint32_t>(driver + 0x4, connection);
    g.Put<double>(driver + 0x140, 500.0);
    g.Put<std::uint32_t>(kCurrentWorld, world);
  }
  // The slot is at a fixed address and not part of the objects built here, so it is cleared to
  // keep the world from being found after the test.
  ~SilentHostTest() override { g.Put<std::uint32_t>(kCurrentWorld, 0); }
  double Heard() const { return g.Get<double>(connection + 0x114); }
  std::uint32_t driver = 0, connection = 0;
};

TEST_F(SilentHostTest, ClosesASilentHostsConnectionOnlyBetweenSixAndSixtySecondsButAGoneOneAlways) {
  struct Case {
    double since;
    bool moved_out;
    bool closed;
  };
  // Both ends of the range count: 6.0 and 60.0 close, 5.9 and 61.0 do not. When the host has left
  // the room the range is not applied, so the same 5.9 and 61.0 close.
  const Case cases[] = {{5.9, false, false}, {6.0, false, true}, {60.0, false, true},
                        {61.0, false, false}, {5.9, true, true},  {61.0, true, true}};
  for (const Case& c : cases) {
    g.Put<double>(connection + 0x114, 500.0 - c.since);
    // Exactly one of the two reports is raised in each case. The step takes a report when it reads
    // it, so it must be raised again for every call.
    vastrel().fields.host_silent = c.moved_out ? 0 : 1;
    vastrel().fields.host_moved_out = c.moved_out ? 1 : 0;
    script::CloseSilentHost(base);
    // A closed connection shows as a last-heard time of -500, that is 1000 s before the driver's
    // 500. An untouched one keeps its value, for example 494.1 for 5.9 s.
    EXPECT_EQ(Heard(), c.closed ? -500.0 : 500.0 - c.since) << c.since << " " << c.moved_out;
  }
  EXPECT_TRUE(log.Contains("[Tolva online] The match's host is silent, but its connection heard it 5.9 s ago"));
  EXPECT_TRUE(log.Contains("[Tolva online] The match's host is silent (6.0 s since heard): its connection closes now "
                           "(world's driver +292, its field +4)"));
  EXPECT_TRUE(log.Contains("[Tolva online] The match's host is gone from the match room on Vastrel (61.0 s since "
                           "heard)"));

  // Nothing to report: nothing looked at.
  log.sink().clear();
  // The last case had raised host_moved_out, yet this call logs nothing, because the call before
  // it took the report.
  script::CloseSilentHost(base);
  EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(SilentHostTest, SaysAtMostThreeTimesThatTheGameHasNoConnectionToTheHost) {
  // The driver stays but its connection is null, so the step must stop there instead of writing a
  // time through address 0.
  g.Put<std::uint32_t>(driver + 0x4, 0);
  for (int i = 0; i < 5; ++i) {
    // The report is raised anew for all five calls. Each finds no connection, but only the first
    // three say so, which keeps a repeated report from filling the log.
    vastrel().fields.host_silent = 1;
    script::CloseSilentHost(base);
  }
  EXPECT_EQ(std::ranges::count(log.texts(), "[Tolva online] The match's host is gone, but the game has no connection to it"),
            3);
}

TEST_F(LobbyStepsTest, PutsAMigratedPlayerBackOnHisSavedTeam) {
  LiveOnline();
  std::uint32_t pri_class = g.Class("DunPRI");
  g.Property(pri_class, {.name = "PlayerName", .kind = "StrProperty", .element_size = 12});
  std::uint32_t pc_class = g.Class("DunPC");
  g.Property(pc_class, {.name = "PlayerReplicationInfo", .kind = "ObjectProperty"});
  std::uint32_t game_class = g.Class("DunGameTDM");
  std::uint32_t change = g.Function(game_class, {.name = "ChangeTeam",
                                                 .params = {{.name = "Other", .kind = "ObjectProperty"},
                                                            {.name = "N", .kind = "ByteProperty", .element_size = 1}}});
  std::uint32_t place = g.Function(game_class, {.name = "PlacePlayerOnSmallestTeam",
                                                .params = {{.name = "NewPlayer", .kind = "ObjectProperty"}}});
  std::uint32_t game = g.Object(game_class, "Game");
  // The saved team is looked up by player name, which the step reaches from the controller through
  // its PlayerReplicationInfo. Each player therefore needs both objects.
  auto player = [&](std::u16string_view name) {
    std::uint32_t pri = g.Object(pri_class, "PRI");
    g.WriteFString(pri + 0x60, name);
    std::uint32_t pc = g.Object(pc_class, "PC");
    g.Put<std::uint32_t>(pc + 0x60, pri);
    return pc;
  };
  bodies.On(kScriptBody, g.Bytecode(change), [](PPCContext& ctx, std::uint8_t* base) {
    std::uint32_t locals = script::LoadU32(base, ctx.r4.u32 + kFrameLocals);
    // ChangeTeam takes an object of four bytes first, so the team byte N lies at offset 4 of its
    // locals.
    Note(fmt::format("ChangeTeam(team {})", rex::memory::Load<std::uint8_t>(base, locals + 4)));
  });
  // One name has a saved team and the other has none. The first player is moved by ChangeTeam and
  // the game's own placing is skipped; the second is left to that placing.
  script::g_saved_round.player_teams = {{"Ann", 1}};
  ScriptCall ann = g.Call(place, game);
  g.Put<std::uint32_t>(ann.locals, player(u"Ann"));
  EXPECT_TRUE(Run(LobbyStep::kPlaceMigratedPlayer, ann));
  ScriptCall bob = g.Call(place, game);
  g.Put<std::uint32_t>(bob.locals, player(u"Bob"));
  EXPECT_FALSE(Run(LobbyStep::kPlaceMigratedPlayer, bob));
  EXPECT_THAT(calls(), ElementsAre("ChangeTeam(team 1)"));
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] Host migration: Ann goes back to team 1",
                                       "[Tolva online] Host migration: no saved team for 'Bob': the smallest team"));
}

TEST_F(LobbyStepsTest, TheNewHostRedoesItsRulesAndGetsTheRoundBackOnceItRuns) {
  LiveOnline();
  // The match world: a world info in an "MP_" map, with its GRI.
  std::uint32_t gri_class = g.Class("DunGRI");
  g.Property(gri_class, {.name = "WorldInfo", .kind = "ObjectProperty"});
  g.Property(gri_class, {.name = "GameStatus", .kind = "ByteProperty", .element_size = 1, .flags = kReplicated});
  g.Property(gri_class, {.name = "GoalScore", .flags = kReplicated});
  std::uint32_t world_class = g.Class("WorldInfo");
  g.Property(world_class, {.name = "GRI", .kind = "ObjectProperty"});
  std::uint32_t package = g.Object(g.Class("Package"), "MP_Marrowgate");
  // The map's name is found through the chain of outers, world info to level to package, so the
  // "MP_" name is on the package. The size of 0x800 makes room for the byte at 0x6E0 that the step
  // changes.
  std::uint32_t world = g.Object(world_class, "WorldInfo", g.Object(g.Class("Level"), "PersistentLevel", package), 0x800);
  std::uint32_t gri = g.Object(gri_class, "GRI");
  g.Put<std::uint32_t>(gri + 0x60, world);
  g.Put<std::uint32_t>(world + 0x60, gri);
  ScriptCall begin = CallOf("DunGRI", {.name = "PostBeginPlay"}, gri);
  // A world other than 0 means that a migration is waiting to be matched to its new world. The
  // step uses it once and sets it back to 0, so a later GRI does not take it again.
  script::g_migration_world.store(0x90000000);
  EXPECT_TRUE(Run(LobbyStep::kMigrationForWorld, begin));
  EXPECT_EQ(g.Get<std::uint8_t>(world + 0x6E0) & 0x80, 0x80);
  EXPECT_EQ(script::g_migration_world.load(), 0u);

  // The game: SetGameRules changes a bot number (kept) and the goal (put back).
  std::uint32_t game_class = g.Class("DunGameMP_Base");
  // Without explicit offsets these lie at 0x60, 0x64 and 0x68, the places that the body of
  // SetGameRules and the checks use.
  g.Property(game_class, {.name = "NumBots"});
  g.Property(game_class, {.name = "GoalScore"});
  g.Property(game_class, {.name = "GameReplicationInfo", .kind = "ObjectProperty"});
  std::uint32_t rules = g.Function(game_class, {.name = "SetGameRules"});
  std::uint32_t init = g.Function(game_class, {.name = "InitGameReplicationInfo"});
  std::uint32_t game = g.Object(game_class, "Game");
  g.Put<std::uint32_t>(game + 0x64, 50);
  g.Put<std::uint32_t>(game + 0x68, gri);
  // Changes one value of each kind, so the test shows both outcomes: NumBots goes from 0 to 3 and
  // stays, GoalScore goes from 50 to 10 and returns to 50.
  bodies.On(kScriptBody, g.Bytecode(rules), [&](PPCContext&, std::uint8_t*) {
    g.Put<std::uint32_t>(game + 0x60, 3);
    g.Put<std::uint32_t>(game + 0x64, 10);
  });
  ScriptCall call = g.Call(init, game);
  script::g_saved_round.valid = true;
  script::g_saved_round.gri = {{0, "GoalScore", 75, false}};

  // Not a restored match: the saved round is dropped.
  EXPECT_TRUE(Run(LobbyStep::kInitGameReplicationInfo, call));
  // InitGameReplicationInfo ran without the kUpdateGRI step happening inside it, and that is what
  // marks a restored match. A round saved earlier must not leak into an ordinary one.
  EXPECT_FALSE(script::g_saved_round.valid);

  script::g_saved_round.valid = true;
  script::g_saved_round.gri = {{0, "GoalScore", 75, false}};
  // The nested step must run while kInitGameReplicationInfo is still under way. That order is what
  // lets the saved round survive this time.
  bodies.On(kScriptBody, g.Bytecode(init), [&](PPCContext& ctx, std::uint8_t* base) {
    script::RunLobbyStep(LobbyStep::kUpdateGRI, ctx, base, init);
  });
  EXPECT_TRUE(Run(LobbyStep::kInitGameReplicationInfo, call));
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x60), 3u);
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x64), 50u);
  EXPECT_TRUE(log.Contains("SetGameRules (game) changed (raw values, put back unless kept): NumBots 0->3 (kept); "
                           "GoalScore 50->10;"));

  // The round is given back once it has been in progress for a second.
  script::ApplySavedRound(base);
  g.Put<std::uint8_t>(gri + 0x64, 3);
  script::ApplySavedRound(base);
  Advance(999ms);
  script::ApplySavedRound(base);
  // At 999 ms the goal is still 0. One more millisecond completes the second and 75 (0x4B in the
  // log) is written.
  EXPECT_EQ(g.Get<std::uint32_t>(gri + 0x68), 0u);
  Advance(1ms);
  script::ApplySavedRound(base);
  EXPECT_EQ(g.Get<std::uint32_t>(gri + 0x68), 75u);
  EXPECT_TRUE(log.Contains("[Tolva online] Host migration: the round given back, GRI: GoalScore 00000000->0000004B;"));
  // Giving the round back uses it up. Were it still valid, later calls would overwrite the score
  // as play goes on.
  EXPECT_FALSE(script::g_saved_round.valid);
}

TEST_F(LobbyStepsTest, TheVoteLeavesOutRecentMapsUnlessTooFewWouldRemain) {
  script::RememberLobbyMap("MP_A");
  script::RememberLobbyMap("MP_B");
  std::uint32_t summary_class = g.Class("DunMapSummary");
  g.Property(summary_class, {.name = "MapName", .kind = "StrProperty", .element_size = 12});
  std::uint32_t gri_class = g.Class("DunPreGameGRI");
  std::uint32_t check = g.Function(gri_class, {.name = "CheckMapAgainstPlaylist",
                                               .locals = {{.name = "MapData", .kind = "ObjectProperty"}}});
  std::uint32_t count = g.Function(gri_class, {.name = "GetNumberOfSupportedMapsForPlaylist"});
  std::uint32_t gri = g.Object(gri_class, "GRI");
  ScriptCall supported = g.Call(count, gri);
  // Stands in for the game's count: it runs the check on three maps in the way the game's loop
  // would, then answers 3 through the result pointer in r5. The answer is fixed and does not come
  // from the three checks.
  bodies.On(kScriptBody, g.Bytecode(count), [&](PPCContext& ctx, std::uint8_t* base) {
    for (const char16_t* name : {u"MP_A", u"MP_B", u"MP_C"}) {
      std::uint32_t map = g.Object(summary_class, "Summary");
      g.WriteFString(map + 0x60, name);
      ScriptCall c = g.Call(check, gri);
      g.Put<std::uint32_t>(c.locals, map);
      script::RunLobbyStep(LobbyStep::kCheckMapAgainstPlaylist, c.ctx, base, check);
      Note(fmt::format("checked {}", static_cast<std::int32_t>(g.Get<std::uint32_t>(c.result))));
    }
    script::StoreU32(base, ctx.r5.u32, 3);
  });
  // Recent maps are refused only while a vote is being drawn with leaving out switched on, so both
  // flags are set before the count.
  script::g_drawing_vote_maps.store(true);
  script::g_vote_leaves_out_maps.store(true);
  EXPECT_TRUE(Run(LobbyStep::kSupportedMaps, supported));
  // For each map the game's own check runs first, then the step replaces the answer with -1 if the
  // map is recent. MP_A and MP_B are refused and MP_C keeps its 0.
  EXPECT_THAT(calls(), ElementsAre("body", "checked -1", "body", "checked -1", "body", "checked 0"));
  // The body counted 3 and the step refused 2, so the playlist has 3 + 2 = 5. With too few left,
  // leaving out is switched off and the full 5 is returned, so that the count and the later draw
  // agree.
  EXPECT_EQ(g.Get<std::uint32_t>(supported.result), 5u);
  EXPECT_FALSE(script::g_vote_leaves_out_maps.load());
  EXPECT_TRUE(log.Contains("[Tolva online] The playlist has 5 maps for the vote"));
}

TEST_F(LobbyStepsTest, RemembersTheLobbysMapsButNotItsWayBackAndForgetsThemForTheParty) {
  FunctionShape travel{.name = "ProcessServerTravel",
                              .params = {{.name = "URL", .kind = "StrProperty", .element_size = 12}}};
  ScriptCall lobby = CallOf("DunPreGameLobbyGame_Base", travel);
  // Only the first URL names a lobby map, and what is kept is the part before the "?". The way
  // back to DunStart and an empty URL add nothing and do not clear the list. All three return
  // false, so the travel itself goes on.
  for (const char16_t* url : {u"MP_Marrowgate?game=DunGameTDM", u"DunStart?game=x", u""}) {
    g.WriteFString(lobby.locals, url);
    EXPECT_FALSE(Run(LobbyStep::kLastLobbyMaps, lobby));
  }
  EXPECT_EQ(script::RecentLobbyMaps(), "mp_marrowgate");
  ScriptCall party = CallOf("DunGameInfo", travel);
  // The same DunStart map clears the list here, because now the travel is made by another game
  // class and leads to the party game.
  g.WriteFString(party.locals, u"DunStart?game=DunGameContent.DunPartyGame");
  Run(LobbyStep::kLastLobbyMaps, party);
  EXPECT_EQ(script::RecentLobbyMaps(), "");
}

TEST_F(LobbyStepsTest, CanLeaveGameLogsOnlyChangesAndTheHostMayAlwaysLeave) {
  ScriptCall call = CallOf("UIScene_PregameLobby", {.name = "CanLeaveGame"});
  // The game's function always answers 0 here, so any 1 in the result must come from the step.
  bodies.On(kScriptBody, g.Bytecode(call.function), [](PPCContext& ctx, std::uint8_t* base) {
    script::StoreU32(base, ctx.r5.u32, 0);
  });
  vastrel().fields.status.in_match = true;
  EXPECT_TRUE(Run(LobbyStep::kCanLeaveGame, call));
  // The same answer a second time adds no line to the log, which matters for a question that can
  // be asked over and over.
  EXPECT_TRUE(Run(LobbyStep::kCanLeaveGame, call));
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 0u);
  vastrel().fields.status.host = true;
  EXPECT_TRUE(Run(LobbyStep::kCanLeaveGame, call));
  // For the host the step overrules the game's 0 with 1. This adds no line either, so the log
  // still holds only the first answer.
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] CanLeaveGame answered false in the matchmade lobby"));
}

TEST_F(LobbyStepsTest, OnlyTheHostsLeaveOfTheLobbySkipsTheGamesOwn) {
  ScriptCall call = CallOf("UIScene_PregameLobby", {.name = "OnLeaveLobby_Confirmed",
                                                    .params = {{.name = "SelectedInputAlias", .kind = "NameProperty"}}});
  g.Put<std::uint32_t>(call.locals, g.Name("AcceptLeave"));
  vastrel().fields.status.in_match = true;
  // A guest's leave is noted as his own choice and then left to the game. The same answer from the
  // host is taken over and turned into a leave request.
  EXPECT_FALSE(Run(LobbyStep::kLeaveLobbyConfirmed, call));
  EXPECT_TRUE(script::g_left_lobby_by_choice.load());
  EXPECT_FALSE(script::g_host_leave_requested.load());
  vastrel().fields.status.host = true;
  EXPECT_TRUE(Run(LobbyStep::kLeaveLobbyConfirmed, call));
  EXPECT_TRUE(script::g_host_leave_requested.load());

  // Cleared by hand, since the leaves above had set it. The last check would otherwise not show
  // that "Cancel" leaves it alone, even for the host.
  script::g_left_lobby_by_choice.store(false);
  g.Put<std::uint32_t>(call.locals, g.Name("Cancel"));
  EXPECT_FALSE(Run(LobbyStep::kLeaveLobbyConfirmed, call));
  EXPECT_FALSE(script::g_left_lobby_by_choice.load());
}

TEST_F(LobbyStepsTest, PreLoginLetsAJoinerIntoAFormedLobbyAndSaysWhatItAnswered) {
  std::uint32_t gri_class = g.Class("DunPreGameGRI");
  g.Property(gri_class, {.name = "bAllPlayerArePresentForDisplay", .kind = "BoolProperty", .mask = 1});
  std::uint32_t gri = g.Object(gri_class, "GRI");
  g.Put<std::uint32_t>(gri + 0x60, 1);
  std::uint32_t game_class = g.Class("DunPreGameLobbyGame_Base");
  g.Property(game_class, {.name = "GameReplicationInfo", .kind = "ObjectProperty"});
  g.Property(game_class, {.name = "bUsingArbitration", .kind = "BoolProperty", .mask = 1});
  // Shares the word at 0x64 with bUsingArbitration, so the 3 written below sets both flags.
  g.Property(game_class, {.name = "bHasArbitratedHandshakeBegun", .kind = "BoolProperty", .offset = 0x64, .mask = 2});
  std::uint32_t game = g.Object(game_class, "Game");
  g.Put<std::uint32_t>(game + 0x60, gri);
  g.Put<std::uint32_t>(game + 0x64, 3);
  // Two functions of the same name: this one has no ErrorMessage to read an answer from, so only
  // the second can lead to a line about what was answered.
  std::uint32_t plain = g.Function(game_class, {.name = "PreLogin"});
  std::uint32_t answering = g.Function(game_class, {.name = "PreLogin",
                                                    .params = {{.name = "ErrorMessage", .kind = "StrProperty", .element_size = 12}}});
  ScriptCall call = g.Call(plain, game);
  // Records the flags as PreLogin sees them. The step clears all three for the length of the body,
  // so the lobby looks unformed to the joiner's check.
  bodies.On(kScriptBody, g.Bytecode(plain), [&](PPCContext&, std::uint8_t*) {
    Note(fmt::format("body: present {} flags {}", g.Get<std::uint32_t>(gri + 0x60), g.Get<std::uint32_t>(game + 0x64)));
  });
  EXPECT_TRUE(Run(LobbyStep::kPreLogin, call));
  EXPECT_THAT(calls(), ElementsAre("body: present 0 flags 0"));
  // The flags come back as they were, 1 and 3. If they stayed cleared, the lobby would go on as
  // though it had not formed.
  EXPECT_EQ(g.Get<std::uint32_t>(gri + 0x60), 1u);
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x64), 3u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The lobby's PreLogin does not check bIsFromInvite as expected",
                                       "[Tolva online] A player joins the lobby after it formed (arbitration 1, handshake 1)"));

  log.sink().clear();
  ScriptCall answer = g.Call(answering, game);
  g.WriteFString(answer.locals, u"Server full \u00e9");
  EXPECT_TRUE(Run(LobbyStep::kPreLogin, answer));
  // The line about bIsFromInvite does not come a second time. The answer is logged in plain ASCII,
  // so the accented letter turns into "?".
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] A player joins the lobby after it formed (arbitration 1, handshake 1)",
                                       "[Tolva online] The lobby's PreLogin answered \"Server full ?\""));
}

TEST_F(LobbyStepsTest, BeginMatchWritesTheLobbysPlaylistIntoBoundedSessionSettings) {
  std::uint32_t settings_class = g.Class("DunGameSettings");
  g.Property(settings_class, {.name = "Properties", .kind = "ArrayProperty", .element_size = 12});
  std::uint32_t settings = g.Object(settings_class, "Settings");
  // Three entries of 20 bytes each. The id that the step looks for is put in the second, so it has
  // to walk the array rather than take the first entry.
  std::uint32_t entries = g.Alloc(3 * 20);
  g.Put<std::uint32_t>(entries + 20, 0x1000000B);
  g.Put<std::uint32_t>(settings + 0x60, entries);
  // The array's data pointer is at 0x60 and its count follows at 0x64, the field that is made too
  // large below.
  g.Put<std::uint32_t>(settings + 0x64, 3);
  std::uint32_t game_class = g.Class("DunPreGameLobbyGame_Base");
  g.Property(game_class, {.name = "PreGameGameSettings", .kind = "ObjectProperty"});
  std::uint32_t game = g.Object(game_class, "Game");
  g.Put<std::uint32_t>(game + 0x60, settings);
  ScriptCall call = g.Call(g.Function(game_class, {.name = "BeginMatch"}), game);
  script::g_lobby_playlist.store(12);
  EXPECT_FALSE(Run(LobbyStep::kBeginMatch, call));
  // Entry 1 starts at 20 and its value lies 8 bytes in, so the playlist number 12 lands at 28.
  EXPECT_EQ(g.Get<std::uint32_t>(entries + 28), 12u);
  // The block has room for 3 entries, 60 bytes, while 5000 would reach over 100000. A count that
  // large is refused before any entry is read, so the step reports no property although entry 1
  // still has the id.
  g.Put<std::uint32_t>(settings + 0x64, 5000);
  Run(LobbyStep::kBeginMatch, call);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The match is one of playlist 12",
                                       "[Tolva online] The lobby's session settings have no PlaylistId property"));
}

}  // namespace
}  // namespace tolva::testing
