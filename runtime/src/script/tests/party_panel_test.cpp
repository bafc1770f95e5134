// The lobby following the service's teams: noted players, team changes,
// reservation answers, the party panel's redraw and its sorted slots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "script/clock.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script_fixture.h"
#include "testing/online_state.h"
#include "testing/script_clock.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A pre-game lobby: the player input whose world's game is the lobby game,
// its replication info and the players' replication infos and teams.
class PartyPanelTest : public ScriptTest {
 protected:
  PartyPanelTest() {
    // Noted players and the clock live outside the fixture, so they are reset here and again in
    // the destructor.
    script::testing::ForgetMatchPlayers();
    script::testing::HoldClock();
    std::uint32_t pc = g.Class("DunPC");
    g.Property(pc, {.name = "WorldInfo", .kind = "ObjectProperty"});
    std::uint32_t world_class = g.Class("WorldInfo");
    g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"});
    game_class = g.Class("DunPreGameLobbyGame_Base");
    g.Property(game_class, {.name = "GameReplicationInfo", .kind = "ObjectProperty"});
    change_team = g.Function(game_class, {.name = "ChangeTeam",
                                          .params = {{.name = "Other", .kind = "ObjectProperty"},
                                                     {.name = "N", .kind = "ByteProperty", .element_size = 1}}});
    gri_class = g.Class("DunPreGameGRI");
    g.Property(gri_class, {.name = "PRIArray", .kind = "ArrayProperty", .element_size = 12});
    pri_class = g.Class("DunPRI");
    // The offsets are fixed by hand because AddPlayer writes to them directly: the name at 0x60,
    // the eight-byte id at 0x70, the owning controller at 0x78 and the team at 0x7C.
    g.Property(pri_class, {.name = "PlayerName", .kind = "StrProperty", .offset = 0x60, .element_size = 12});
    g.Property(pri_class, {.name = "UniqueId", .kind = "QWordProperty", .offset = 0x70, .element_size = 8});
    g.Property(pri_class, {.name = "Owner", .kind = "ObjectProperty", .offset = 0x78});
    g.Property(pri_class, {.name = "Team", .kind = "ObjectProperty", .offset = 0x7C});
    team_class = g.Class("DunTeamInfo");
    g.Property(team_class, {.name = "TeamIndex", .offset = 0x60});
    for (int i = 0; i < 3; ++i) teams[i] = g.Object(team_class, "Team_" + std::to_string(i));
    for (int i = 0; i < 3; ++i) g.Put<std::uint32_t>(teams[i] + 0x60, static_cast<std::uint32_t>(i));

    std::uint32_t input_class = g.Class("PlayerInput");
    controller = g.Object(pc, "PC_0");
    std::uint32_t world = g.Object(world_class, "World_0");
    game = g.Object(game_class, "Lobby_0");
    gri = g.Object(gri_class, "GRI_0");
    // The hooks walk this chain from the tick: the input's outer is the controller, then its
    // WorldInfo, the world's Game, the game's GameReplicationInfo and its PRIArray. Each of these
    // is the first property of its class, at 0x60.
    g.Put<std::uint32_t>(controller + 0x60, world);
    g.Put<std::uint32_t>(world + 0x60, game);
    g.Put<std::uint32_t>(game + 0x60, gri);
    input = g.Object(input_class, "Input_0", controller);
    tick = g.Call(g.Function(input_class, {.name = "PlayerInput"}), input);

    // Records the move by the controller's name and the team number, but does not change the
    // player's Team. A player who was moved still looks misplaced to the next check.
    bodies.On(kScriptBody, g.Bytecode(change_team), [this](PPCContext& ctx, std::uint8_t*) {
      std::uint32_t locals = g.Get<std::uint32_t>(ctx.r4.u32 + 0x1C);
      std::uint32_t other = g.Get<std::uint32_t>(locals);
      Note(fmt::format("ChangeTeam({}, {})", names.at(other), g.Get<std::uint8_t>(locals + 4)));
    });
    // Tests start as the host of a running match; players are noted only in that state.
    vastrel().fields.status.in_match = true;
    vastrel().fields.status.host = true;
  }
  ~PartyPanelTest() override {
    script::testing::ReleaseClock();
    script::testing::ForgetMatchPlayers();
  }

  // A player on game team `team` (-1 none), with its own controller.
  std::uint32_t AddPlayer(const std::string& name, int team, std::uint64_t id = 0) {
    // The name is widened character by character, which holds for plain ASCII names.
    std::uint32_t pri = g.Object(pri_class, "PRI_" + name);
    g.WriteFString(pri + 0x60, std::u16string(name.begin(), name.end()));
    g.Put<std::uint64_t>(pri + 0x70, id);
    std::uint32_t pc = g.Object(g.Class("DunPC"), "PC_" + name);
    // ChangeTeam is given the controller and not the replication info, so `names` is keyed by the
    // controller's address.
    g.Put<std::uint32_t>(pri + 0x78, pc);
    // With -1 the Team pointer stays null, as for a player without a team.
    if (team >= 0) g.Put<std::uint32_t>(pri + 0x7C, teams[team]);
    names[pc] = name;
    players.push_back(pri);
    // The whole array is written again from `players`, so it can also shrink when a test removes
    // someone.
    g.WriteObjectArray(gri + 0x60, players);
    return pri;
  }
  void Tick() {
    script::NoteMatchPlayers(tick.ctx, base);
    script::PlaceVastrelTeams(tick.ctx, base);
  }

  std::uint32_t game_class = 0, gri_class = 0, pri_class = 0, team_class = 0, change_team = 0;
  std::uint32_t controller = 0, game = 0, gri = 0, input = 0;
  std::uint32_t teams[3] = {};
  std::vector<std::uint32_t> players;
  std::map<std::uint32_t, std::string> names;
  ScriptCall tick;
};

TEST_F(PartyPanelTest, MovesLobbyPlayersToTheServicesTeamsByTheirNames) {
  script::g_lobby_playlist.store(17);  // hunt: service team 0 is game team 1
  AddPlayer("Ann", 0);
  AddPlayer("Bo#1", 0);
  AddPlayer("Cy", 2);
  AddPlayer("Cy", 2);
  AddPlayer("Dee", 1);  // where the service wants her already
  // Only the part after the last # is taken off, so Bo#1#7 names the player Bo#1. One entry moves
  // both players called Cy, as the name is all there is to match on.
  vastrel().fields.teams = {{"Ann#12", "Cy#3", "Dee"}, {"Bo#1#7"}};
  Tick();
  // Moves follow the service's lists and not the lobby's order, so Bo#1 comes last although he
  // joined second. His service team 1 is game team 2 in this playlist.
  EXPECT_THAT(calls(), ElementsAre("vastrel::RefreshMatchTeams(true)", "ChangeTeam(Ann, 1)", "ChangeTeam(Cy, 1)",
                                   "ChangeTeam(Cy, 1)", "ChangeTeam(Bo#1, 2)"));
  EXPECT_TRUE(log.Contains("[Tolva online] Ann goes to team 1 in the lobby, as Vastrel placed them"));

  // Within two seconds nothing is looked at again.
  calls().clear();
  // The fake ChangeTeam left everyone on the old team, so another look would repeat the moves.
  // Silence here shows that the look itself was skipped.
  script::testing::AdvanceClock(std::chrono::milliseconds(1900));
  Tick();
  EXPECT_THAT(calls(), IsEmpty());

  // Without a matchmade lobby, or on a client, nobody is moved.
  script::testing::AdvanceClock(std::chrono::seconds(3));
  script::g_lobby_playlist.store(-1);
  Tick();
  EXPECT_THAT(calls(), ElementsAre("vastrel::RefreshMatchTeams(true)"));
}

TEST_F(PartyPanelTest, ATeamTakesAtMostFiveServicePlacedPlayers) {
  script::g_lobby_playlist.store(3);
  std::vector<std::string> listed;
  // Five players already fill game team 0, which is service team 0 in this playlist.
  for (int i = 0; i < 5; ++i) {
    AddPlayer("P" + std::to_string(i), 0);
    listed.push_back("P" + std::to_string(i));
  }
  // Listed for team 0 as well, but that would make six, so the player stays on team 1 and no
  // ChangeTeam call is made.
  AddPlayer("Sixth", 1);
  listed.push_back("Sixth");
  vastrel().fields.teams = {listed, {}};
  Tick();
  EXPECT_THAT(calls(), ElementsAre("vastrel::RefreshMatchTeams(true)"));
}

TEST_F(PartyPanelTest, AnswersTheTeamSizeFromTheServiceAndLogsEachAnswerOnce) {
  script::g_lobby_playlist.store(17);
  std::uint32_t beacon = g.Class("DunPartyBeaconHost");
  std::uint32_t size_fn = g.Function(beacon, {.name = "GetOccupiedTeamSize", .params = {{.name = "TeamIdx"}}});
  std::uint32_t host = g.Object(beacon, "Beacon_0");
  ScriptCall call = g.Call(size_fn, host);
  // The game's own answer is always 4, written where r5 points. The hook runs this body first,
  // which is how it can log what the beacon said and keep that answer when the service has none.
  bodies.On(kScriptBody, g.Bytecode(size_fn),
            [&](PPCContext& ctx, std::uint8_t*) { g.Put<std::uint32_t>(ctx.r5.u32, 4); });
  vastrel().fields.teams = {{"A", "B", "C"}, {"D"}};

  // In this playlist service teams start at game team 1, so game team 0 has no counterpart and the
  // 4 stands.
  g.Put<std::uint32_t>(call.locals, 0);  // no service team for game team 0
  script::AnswerReservationFromVastrel(call.ctx, base, size_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 4u);
  // Game team 1 is service team 0, which lists A, B and C, so 4 becomes 3.
  g.Put<std::uint32_t>(call.locals, 1);
  // The same question twice gives the same answer twice but, as counted below, a single log line.
  for (int i = 0; i < 2; ++i) {
    script::AnswerReservationFromVastrel(call.ctx, base, size_fn);
    EXPECT_EQ(g.Get<std::uint32_t>(call.result), 3u);
  }
  int lines = 0;
  for (const std::string& text : log.texts()) {
    // The comparison adds 1 for each line that matches exactly.
    lines += text == "[Tolva online] Team 1 holds 3 players, as Vastrel placed them (the beacon said 4)";
  }
  EXPECT_EQ(lines, 1);

  // Without service teams the game's answer stands.
  vastrel().fields.teams.clear();
  script::AnswerReservationFromVastrel(call.ctx, base, size_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 4u);
}

TEST_F(PartyPanelTest, AnswersAPlayersTeamFromTheServiceOrGivesTheSmallestTeam) {
  script::g_lobby_playlist.store(3);
  AddPlayer("Ann", 0, 0x1111);
  std::uint32_t beacon = g.Class("DunPartyBeaconHost");
  std::uint32_t team_fn = g.Function(
      beacon, {.name = "GetTeamForCurrentPlayer", .params = {{.name = "PlayerID", .kind = "QWordProperty", .element_size = 8}}});
  ScriptCall call = g.Call(team_fn, g.Object(beacon, "Beacon_0"));
  bodies.On(kScriptBody, g.Bytecode(team_fn),
            [&](PPCContext& ctx, std::uint8_t*) { g.Put<std::uint32_t>(ctx.r5.u32, 0); });
  // Ann's id leads to her noted name, and Ann#4 without its suffix is found on service team 1.
  // This playlist does not shift team numbers, so the answer is 1.
  vastrel().fields.teams = {{"Zed", "Yan"}, {"Ann#4"}, {"Xi", "Wu"}};
  script::NoteMatchPlayers(tick.ctx, base);
  EXPECT_TRUE(log.Contains("[Tolva online] Match player Ann noted for Vastrel's teams"));

  g.Put<std::uint64_t>(call.locals, 0x1111);
  script::AnswerReservationFromVastrel(call.ctx, base, team_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);
  EXPECT_TRUE(log.Contains("[Tolva online] Ann is on team 1, as Vastrel placed them (the beacon said 0)"));

  // A player who joined since: noted again from the known game before the answer.
  AddPlayer("Wu", 0, 0x2222);
  g.Put<std::uint64_t>(call.locals, 0x2222);
  script::AnswerReservationFromVastrel(call.ctx, base, team_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 2u);

  // Nobody the port knows: the smallest team, the lowest on a tie, and a refresh.
  calls().clear();
  // The teams now have 2, 1 and 1 players. Teams 1 and 2 tie, and the lower number wins.
  vastrel().fields.teams = {{"Zed", "Yan"}, {"Ann#4"}, {"Xi"}};
  g.Put<std::uint64_t>(call.locals, 0xABCDEF);
  script::AnswerReservationFromVastrel(call.ctx, base, team_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 1u);
  // An unknown player suggests that the port's team list is out of date, so asking for a team also
  // asks the service for a new one.
  EXPECT_THAT(calls(), ElementsAre("vastrel::RefreshMatchTeams()"));
  EXPECT_TRUE(log.Contains("[Tolva online] Vastrel has no team for player 0000000000ABCDEF yet: team 1, the one "
                           "with fewer players (the beacon said 0)"));
}

TEST_F(PartyPanelTest, OutsideAHostedMatchTheNotedPlayersAreForgotten) {
  AddPlayer("Ann", 0, 0x1111);
  script::NoteMatchPlayers(tick.ctx, base);
  // The port is no longer host. The clock moves on two seconds so that the next call looks again,
  // and that look clears the list.
  vastrel().fields.status.host = false;
  script::testing::AdvanceClock(std::chrono::seconds(2));
  script::NoteMatchPlayers(tick.ctx, base);

  std::uint32_t beacon = g.Class("DunPartyBeaconHost");
  std::uint32_t team_fn = g.Function(
      beacon, {.name = "GetTeamForCurrentPlayer", .params = {{.name = "PlayerID", .kind = "QWordProperty", .element_size = 8}}});
  ScriptCall call = g.Call(team_fn, g.Object(beacon, "Beacon_0"));
  // Had Ann still been known, the answer would be team 1, where the service lists her. Team 2 is
  // the smallest, so a 2 proves that her name was forgotten.
  vastrel().fields.teams = {{"Zed"}, {"Ann"}, {}};
  g.Put<std::uint64_t>(call.locals, 0x1111);
  script::AnswerReservationFromVastrel(call.ctx, base, team_fn);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 2u);  // no name: the empty team
}

// The lobby's party panel, its replication info and its players.
TEST_F(PartyPanelTest, RedrawsThePanelOnceWhenAPlayerLeftOrChangedTeam) {
  PlayLive();
  std::uint32_t panel_class = g.Class("UIWidget_PartyPanel");
  g.Property(panel_class, {.name = "PreGameGRI", .kind = "ObjectProperty"});
  std::uint32_t rebuild = g.Function(panel_class, {.name = "RebuildPartyList"});
  std::uint32_t callback =
      g.Function(panel_class, {.name = "TeamChangeOccuredCallback", .params = {{.name = "PRI1", .kind = "ObjectProperty"}}});
  std::uint32_t update = g.Function(panel_class, {.name = "UpdatePartyPanel"});
  std::uint32_t panel = g.Object(panel_class, "Panel_0");
  g.Put<std::uint32_t>(panel + 0x60, gri);
  std::uint32_t ann = AddPlayer("Ann", 0);
  AddPlayer("Bo", 0);
  std::uint32_t cy = AddPlayer("Cy", 1);
  bodies.On(kScriptBody, g.Bytecode(rebuild), [](PPCContext&, std::uint8_t*) { Note("RebuildPartyList"); });
  bodies.On(kScriptBody, g.Bytecode(callback), [&](PPCContext& ctx, std::uint8_t*) {
    std::uint32_t locals = g.Get<std::uint32_t>(ctx.r4.u32 + 0x1C);
    // Goes from the PRI1 parameter to the player's owning controller at 0x78, whose address gives
    // the name.
    Note("TeamChangeOccuredCallback(" + names.at(g.Get<std::uint32_t>(g.Get<std::uint32_t>(locals) + 0x78)) + ")");
  });
  ScriptCall call = g.Call(update, panel);

  Dispatch(call);  // the first update of a panel is only recorded
  EXPECT_THAT(calls(), ElementsAre("body"));
  calls().clear();
  // Nothing changed since the recorded update, so only the game's own function runs.
  Dispatch(call);
  EXPECT_THAT(calls(), ElementsAre("body"));

  // Cy leaves and Ann changes team.
  calls().clear();
  // Two changes at once: Cy is gone from the array and Ann's Team now points to team 1.
  players = {ann, players[1]};
  g.WriteObjectArray(gri + 0x60, players);
  g.Put<std::uint32_t>(ann + 0x7C, teams[1]);
  (void)cy;
  Dispatch(call);
  // The callback names only the player who changed team, one rebuild covers both changes, and the
  // game's update runs last, on the rebuilt list.
  EXPECT_THAT(calls(), ElementsAre("TeamChangeOccuredCallback(Ann)", "RebuildPartyList", "body"));
  EXPECT_TRUE(log.Contains("[Tolva online] In the lobby a player changed team: its party panel is built again"));
}

// A party panel whose slot list holds `slots` slots of PartySlotData:
// SlotType (byte at 0), bIsPartyHost (bit 2 of the word at 4), PRI (at 8).
struct SlotPanel {
  // `data` is the address of slot 0; slot i starts at data + 12 * i.
  std::uint32_t cls = 0, panel = 0, data = 0;
};

// `per_team` says how many slots in a row belong to one team. With `with_host` false the slot
// struct has no bIsPartyHost, so the hooks cannot find a mark to clear.
SlotPanel MakeSlotPanel(GuestBuilder& g, std::uint32_t teams, std::uint32_t per_team, std::uint32_t slots,
                        bool with_host = true) {
  SlotPanel p;
  std::uint32_t base_class = g.Class("UIWidget_PartyPanelBase");
  // The slot struct belongs to the base class while the panel is of a derived class, so a lookup
  // has to go up through the parent class.
  std::uint32_t slot_struct = g.Field(base_class, "PartySlotData", "ScriptStruct");
  g.Property(slot_struct, {.name = "SlotType", .kind = "ByteProperty", .offset = 0, .element_size = 1});
  if (with_host) g.Property(slot_struct, {.name = "bIsPartyHost", .kind = "BoolProperty", .offset = 4, .mask = 2});
  g.Property(slot_struct, {.name = "PRI", .kind = "ObjectProperty", .offset = 8});
  p.cls = g.Class("UIWidget_LobbyPartyPanel", base_class);
  g.Property(p.cls, {.name = "SlotList", .kind = "ArrayProperty", .offset = 0x60, .element_size = 12});
  g.Property(p.cls, {.name = "NumTeams", .offset = 0x6C});
  g.Property(p.cls, {.name = "NumPlayersPerTeam", .offset = 0x70});
  p.panel = g.Object(p.cls, "LobbyPanel_0");
  g.Put<std::uint32_t>(p.panel + 0x6C, teams);
  g.Put<std::uint32_t>(p.panel + 0x70, per_team);
  g.WriteArray(p.panel + 0x60, 12, slots);
  p.data = g.Get<std::uint32_t>(p.panel + 0x60);
  return p;
}

TEST_F(PartyPanelTest, SortsEachTeamsPlayerSlotsByNameAndLeavesOtherSlotsInPlace) {
  // Ten slots at four per team make the groups 0 to 3, 4 to 7 and 8 to 9; the last team is cut
  // short by the end of the list.
  SlotPanel p = MakeSlotPanel(g, 3, 4, 10);
  const char* slot_names[10] = {"Zed", "Amy", nullptr, "Kim", "Bo", "Al", "", "Cy", "Xi", "Wu"};
  std::vector<std::uint32_t> pris(10, 0);
  for (std::uint32_t i = 0; i < 10; ++i) {
    std::uint32_t at = p.data + 12 * i;
    if (slot_names[i] == nullptr) {
      g.Put<std::uint8_t>(at, 0);  // an empty slot
      continue;
    }
    pris[i] = AddPlayer(slot_names[i], 0);
    g.Put<std::uint8_t>(at, 1);
    // The host mark is bit 2 and the other set bit is unrelated, so clearing the mark must leave 1
    // and not 0.
    g.Put<std::uint32_t>(at + 4, 0x3);
    g.Put<std::uint32_t>(at + 8, pris[i]);
  }
  script::SortPartySlotsByName(base, p.panel);
  script::ClearPartyHostMarks(base, p.panel);
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < 10; ++i) order.push_back(g.Get<std::uint32_t>(p.data + 12 * i + 8));
  // In the first team Amy, Kim and Zed take slots 0, 1 and 3, and the empty slot 2 stays where it
  // was. In the second team the player with an empty name comes first, then Al, Bo and Cy. No
  // player crosses into another team's slots.
  EXPECT_THAT(order, ElementsAre(pris[1], pris[3], 0u, pris[0], pris[6], pris[5], pris[4], pris[7], pris[9], pris[8]));
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(g.Get<std::uint32_t>(p.data + 12 * i + 4), i == 2 ? 0u : 1u) << i;
}

TEST_F(PartyPanelTest, SortsNothingOutsideTheKnownTeamShapes) {
  struct Case {
    std::uint32_t teams, per_team;
    // A team count of 0 is still sorted here. Five teams, no slots per team and 17 slots per team
    // are refused, and the list keeps its order.
    bool sorted;
  } cases[] = {{0, 2, true}, {5, 2, false}, {1, 0, false}, {1, 17, false}};
  for (const Case& c : cases) {
    SlotPanel p = MakeSlotPanel(g, c.teams, c.per_team, 2, false);
    std::uint32_t zed = AddPlayer("Zed", 0), amy = AddPlayer("Amy", 0);
    // Zed goes in before Amy, so the first slot alone shows whether the list was sorted.
    for (auto [i, pri] : {std::pair{0u, zed}, std::pair{1u, amy}}) {
      g.Put<std::uint8_t>(p.data + 12 * i, 1);
      g.Put<std::uint32_t>(p.data + 12 * i + 4, 2);
      g.Put<std::uint32_t>(p.data + 12 * i + 8, pri);
    }
    script::SortPartySlotsByName(base, p.panel);
    script::ClearPartyHostMarks(base, p.panel);
    EXPECT_EQ(g.Get<std::uint32_t>(p.data + 8), c.sorted ? amy : zed) << c.teams << " " << c.per_team;
    EXPECT_EQ(g.Get<std::uint32_t>(p.data + 4), 2u);  // no bIsPartyHost: no mark is cleared
  }
}

}  // namespace
}  // namespace tolva::testing
