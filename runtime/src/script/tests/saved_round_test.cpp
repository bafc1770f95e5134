// Host migration's saved round: snapshots of an object's numbers, putting
// back what SetGameRules changed, and giving the round back on the new host.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/match.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// SnapshotNumbers with true as its last argument takes just the properties that carry this flag;
// with false it takes the unflagged ones too.
constexpr std::uint64_t kReplicated = 0x20;

std::vector<std::string> Names(const std::vector<script::NumberSlot>& slots) {
  std::vector<std::string> names;
  for (const auto& slot : slots) names.push_back(slot.name);
  return names;
}

using SavedRoundTest = MatchTest;

// The snapshot starts at the object's own class, in the order its properties were added, and then
// climbs to the parent classes. It stops at the class named Info, so InfoCount stays out although
// it has the flag. Title stays out because a string is no number.
TEST_F(SavedRoundTest, SnapshotsTakeTheNumbersBelowInfoWithArraysCutAtSixteen) {
  std::uint32_t info = g.Class("Info");
  g.Property(info, {.name = "InfoCount", .flags = kReplicated});
  std::uint32_t gri_base = g.Class("DunGRI", info);
  g.Property(gri_base, {.name = "Score", .offset = 0x60, .flags = kReplicated});
  std::uint32_t gri_class = g.Class("DunGRI_TDM", gri_base);
  g.Property(gri_class, {.name = "RoundTime", .kind = "FloatProperty", .offset = 0x64, .flags = kReplicated});
  g.Property(gri_class, {.name = "Round", .kind = "ByteProperty", .offset = 0x68, .element_size = 1, .flags = kReplicated});
  g.Property(gri_class, {.name = "Private", .offset = 0x6C});
  g.Property(gri_class, {.name = "Title", .kind = "StrProperty", .offset = 0x70, .element_size = 12, .flags = kReplicated});
  std::uint32_t none = g.Property(gri_class, {.name = "Plain", .offset = 0x80, .flags = kReplicated});
  // The word at 0x40 of a property is its element count. A count of 0 still gives one slot, named
  // plainly without an index.
  g.Put<std::uint32_t>(none + 0x40, 0);
  std::uint32_t kills = g.Property(gri_class, {.name = "Kills", .offset = 0x100, .flags = kReplicated});
  g.Put<std::uint32_t>(kills + 0x40, 20);
  std::uint32_t gri = g.Object(gri_class, "GRI");
  g.Put<std::uint32_t>(gri + 0x60, 7);
  g.Put<float>(gri + 0x64, 1.5f);
  g.Put<std::uint8_t>(gri + 0x68, 2);
  // Element 15 is the last one inside the cut. With RoundTime, Round and Plain ahead of it, it
  // lands in slot 3 + 15 = 18, at byte offset 4 * 15 = 60 of the array.
  g.Put<std::uint32_t>(gri + 0x100 + 4 * 15, 99);

  std::vector<script::NumberSlot> slots = script::SnapshotNumbers(base, gri, "Info", true);
  std::vector<std::string> want = {"RoundTime", "Round", "Plain"};
  for (int i = 0; i < 16; ++i) want.push_back(fmt::format("Kills[{}]", i));
  // The base class's number comes last, after everything DunGRI_TDM itself declares.
  want.push_back("Score");
  EXPECT_THAT(Names(slots), ElementsAreArray(want));
  // Floats are kept as raw bits, not converted: 1.5f is 0x3FC00000.
  EXPECT_EQ(slots[0].bits, 0x3FC00000u);
  EXPECT_TRUE(slots[1].byte);
  EXPECT_EQ(slots[1].bits, 2u);
  EXPECT_EQ(slots[1].address, gri + 0x68);
  EXPECT_EQ(slots[18].address, gri + 0x100 + 60);
  EXPECT_EQ(slots[18].bits, 99u);
  // The 3 plain numbers, 16 elements of Kills and Score make 20 names; dropping the flag filter
  // adds Private for 21.
  EXPECT_EQ(script::SnapshotNumbers(base, gri, "Info", false).size(), want.size() + 1);  // with Private
  EXPECT_THAT(script::SnapshotNumbers(base, 0, "Info", true), IsEmpty());
}

TEST_F(SavedRoundTest, PutsBackWhatChangedExceptTheKeptNamesAndLogsIt) {
  std::uint32_t cls = g.Class("DunGameMP");
  // Properties added without an offset follow one another from 0x60, so these three sit at 0x60,
  // 0x64 and 0x68.
  for (const char* name : {"NumBots", "NumBotsWanted", "GoalScore"}) g.Property(cls, {.name = name});
  std::uint32_t game = g.Object(cls, "Game");
  std::vector<script::NumberSlot> before = script::SnapshotNumbers(base, game, "Info", false);
  // Nothing has changed yet, so this call writes no number but still logs a line ending in
  // "nothing".
  script::RestoreNumbers(base, before, {"NumBots"}, "SetGameRules (game)");
  g.Put<std::uint32_t>(game + 0x60, 4);
  g.Put<std::uint32_t>(game + 0x64, 5);
  // NumBots is on the kept list, so its 4 survives, while NumBotsWanted goes from 5 back to the 0
  // of the snapshot. The log names both, and marks the kept one.
  script::RestoreNumbers(base, before, {"NumBots"}, "SetGameRules (game)");
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x60), 4u);
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x64), 0u);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva online] Host migration: SetGameRules (game) changed (raw values, put back unless "
                          "kept): nothing",
                          "[Tolva online] Host migration: SetGameRules (game) changed (raw values, put back unless "
                          "kept): NumBots 0->4 (kept); NumBotsWanted 0->5;"));
}

TEST_F(SavedRoundTest, WritesTheSavedNumbersButNeverTheRoundsOwnBookkeeping) {
  std::uint32_t cls = g.Class("DunTeamInfo");
  for (const char* name : {"Score", "GameStatus", "Size", "NumPlayersAliveOnTeam", "TeamIndex"}) {
    g.Property(cls, {.name = name, .flags = kReplicated});
  }
  // A second property of the same name, this time with two elements at 0x80 and 0x84. Its slots
  // carry an index in their names, so the exclusion has to hold for the indexed form as well as
  // for the plain one.
  std::uint32_t alive = g.Property(cls, {.name = "NumPlayersAliveOnTeam", .offset = 0x80, .flags = kReplicated});
  g.Put<std::uint32_t>(alive + 0x40, 2);
  std::uint32_t old_team = g.Object(cls, "Old");
  // Every word from 0x60 to 0x84 becomes 9, so any excluded number that got written would show up
  // as a 9 in the new team.
  for (std::uint32_t at = 0x60; at < 0x88; at += 4) g.Put<std::uint32_t>(old_team + at, 9);
  std::vector<script::NumberSlot> saved = script::SnapshotNumbers(base, old_team, "Info", true);
  std::uint32_t new_team = g.Object(cls, "New");

  // The return value lists just the numbers that were really written, old and new value in hex.
  EXPECT_EQ(script::WriteSavedNumbers(base, new_team, saved), " Score 00000000->00000009;");
  EXPECT_EQ(g.Get<std::uint32_t>(new_team + 0x60), 9u);
  for (std::uint32_t at = 0x64; at < 0x88; at += 4) EXPECT_EQ(g.Get<std::uint32_t>(new_team + at), 0u) << at;
  // Score already holds 9 now, so the second run finds no difference and reports nothing.
  EXPECT_EQ(script::WriteSavedNumbers(base, new_team, saved), "");
}

// Builds the chain of objects that SaveRound walks: the world points to its GRI, the GRI's two
// arrays point to the teams and the players' PRIs, and each PRI points to its team.
class SaveRoundTest : public MatchTest {
 protected:
  // A world whose GRI has `teams` teams (index 10 + position) and `players` players.
  std::uint32_t World(int teams, int players) {
    std::uint32_t team_class = g.Class("DunTeamInfo");
    g.Property(team_class, {.name = "TeamIndex", .flags = kReplicated});
    g.Property(team_class, {.name = "Score", .flags = kReplicated});
    std::uint32_t pri_class = g.Class("DunPRI");
    g.Property(pri_class, {.name = "PlayerName", .kind = "StrProperty", .element_size = 12});
    g.Property(pri_class, {.name = "Team", .kind = "ObjectProperty"});
    std::uint32_t gri_class = g.Class("DunGRI");
    // An array takes 12 bytes, which puts Teams at 0x60, PRIArray at 0x6C and GoalScore at 0x78.
    // GoalScore is the GRI's one flagged number, hence the "1 values of the GRI" in the log.
    g.Property(gri_class, {.name = "Teams", .kind = "ArrayProperty", .element_size = 12});
    g.Property(gri_class, {.name = "PRIArray", .kind = "ArrayProperty", .element_size = 12});
    g.Property(gri_class, {.name = "GoalScore", .flags = kReplicated});
    std::vector<std::uint32_t> team_objects, pris;
    for (int i = 0; i < teams; ++i) {
      std::uint32_t team = g.Object(team_class, "Team");
      // TeamIndex is at 0x60 and Score at 0x64. Indices start at 10 so that a team's index can't
      // be mistaken for its position in the array.
      g.Put<std::uint32_t>(team + 0x60, 10 + i);
      g.Put<std::uint32_t>(team + 0x64, 100 + i);
      team_objects.push_back(team);
    }
    for (int i = 0; i < players; ++i) {
      std::uint32_t pri = g.Object(pri_class, "PRI");
      g.WriteFString(pri + 0x60, script::Utf16(fmt::format("P{}", i)));
      // Players are dealt to the teams in turn, so `teams` must not be 0 when there are players.
      // The 12-byte PlayerName before it puts Team at 0x6C.
      g.Put<std::uint32_t>(pri + 0x6C, team_objects[i % teams]);
      pris.push_back(pri);
    }
    std::uint32_t gri = g.Object(gri_class, "GRI");
    g.WriteObjectArray(gri + 0x60, team_objects);
    g.WriteObjectArray(gri + 0x6C, pris);
    std::uint32_t world_class = g.Class("WorldInfo");
    g.Property(world_class, {.name = "GRI", .kind = "ObjectProperty"});
    std::uint32_t world = g.Object(world_class, "World");
    g.Put<std::uint32_t>(world + 0x60, gri);
    return world;
  }
};

TEST_F(SaveRoundTest, SavesTheFirstEightTeamsAndTheTeamsOfTheFirstThirtyTwoPlayers) {
  // Both counts go past their limits, 10 teams against 8 and 40 players against 32.
  script::SaveRound(base, World(10, 40));
  const script::SavedRound& round = script::g_saved_round;
  EXPECT_TRUE(round.valid);
  EXPECT_THAT(Names(round.gri), ElementsAre("GoalScore"));
  ASSERT_EQ(round.teams.size(), 8u);
  EXPECT_EQ(round.teams.begin()->first, 10);
  EXPECT_EQ(round.teams.rbegin()->first, 17);
  // Index 12 is the third team, whose Score was set to 100 + 2. Slot 0 of a team is its TeamIndex,
  // slot 1 its Score.
  EXPECT_EQ(round.teams.at(12)[1].bits, 102u);
  EXPECT_EQ(round.player_teams.size(), 32u);
  // 31 % 10 is 1, so P31 is on the team with index 11. Players of the two teams beyond the limit,
  // such as P8 on index 18, are recorded all the same, or the count above would be below 32.
  EXPECT_EQ(round.player_teams.at("P31"), 11);
  EXPECT_FALSE(round.player_teams.contains("P32"));
  EXPECT_TRUE(log.Contains("[Tolva online] Host migration: the round saved (1 values of the GRI, 8 teams); players' "
                           "teams: P0 10; P1 11;"));

  // A world without a GRI keeps the saved round.
  std::uint32_t bare = g.Object(g.Class("WorldInfo"), "Bare");
  script::SaveRound(base, bare);
  EXPECT_EQ(script::g_saved_round.teams.size(), 8u);
  EXPECT_TRUE(log.Contains("[Tolva online] Host migration: no GRI, the round is not saved"));
}

TEST_F(SavedRoundTest, HostMigrationNeedsTheOnlineLiveModeAndItsOption) {
  EXPECT_FALSE(script::HostMigration());
  LiveOnline();
  EXPECT_TRUE(script::HostMigration());
  FLAGS_kitobj059_storage_() = false;
  EXPECT_FALSE(script::HostMigration());
  // The option goes back on first, so that the last check fails because of the network mode alone.
  FLAGS_kitobj059_storage_() = true;
  FLAGS_network_mode_storage_() = "system_link";
  EXPECT_FALSE(script::HostMigration());
}

}  // namespace
}  // namespace tolva::testing
