// Host migrations in the game program the launcher built, with Vastrel live:
// the saved round given back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// A host migration in the game program the launcher built, with Vastrel live:
// the match's replication info turns migration on for its multiplayer map;
// the guest's BeginHostMigration saves the round (its replicated numbers, the
// teams' and the players' teams); on the new host the game's SetGameRules
// (run again once the game's InitGameReplicationInfo said, through its
// UpdateGRI, that it restores the match) rewrites numbers, which are put back
// except the kept ones; a player goes back to his team through the game's
// ChangeTeam; and once the game's round has been in progress for a second the
// saved round is given back.
TEST(ProjectKit, GivesTheSavedRoundBackAfterAHostMigration) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class Package Object
class Info Actor
class WorldInfo Info
class DunGRI Info
class DunTeamInfo Info
class DunPRI Info
class DunGameMP_Base Info
class DunPC_MP PlayerController
property Info.NetTag int replicated
property WorldInfo.GRI object
property DunGRI.WorldInfo object
property DunGRI.Teams array
property DunGRI.PRIArray array
property DunGRI.GameStatus int replicated
property DunGRI.GoalScore int replicated
property DunGRI.RoundCount int replicated
property DunGRI.TimeLimit int
property DunTeamInfo.TeamIndex int replicated
property DunTeamInfo.Score int replicated
property DunPRI.PlayerName string
property DunPRI.Team object
property DunGameMP_Base.GameReplicationInfo object
property DunGameMP_Base.NumBots int
property DunGameMP_Base.GoalScore int
property DunPC_MP.PlayerReplicationInfo object
function WorldInfo.Tick DeltaTime:float
function WorldInfo.BeginHostMigration
function DunGRI.PostBeginPlay
function DunGRI.UpdateGRI
function DunGameMP_Base.InitGameReplicationInfo
function DunGameMP_Base.SetGameRules
function DunGameMP_Base.PlacePlayerOnSmallestTeam NewPlayer:object
function DunGameMP_Base.ChangeTeam Other:object N:int
object map Package
object world WorldInfo map
object matchgri DunGRI
object red DunTeamInfo
object blue DunTeamInfo
object emberpri DunPRI
object ember DunPC_MP
object game DunGameMP_Base
set world.GRI @matchgri
set matchgri.WorldInfo @world
array matchgri.Teams 4 @red @blue
array matchgri.PRIArray 4 @emberpri
set red.TeamIndex 0
set blue.TeamIndex 1
set emberpri.PlayerName Ember
set emberpri.Team @blue
set ember.PlayerReplicationInfo @emberpri
set game.GameReplicationInfo @matchgri
set game.NumBots 2
set game.GoalScore 50
)");
  // The map's package is named MP_Harbor: the object's name is its id.
  auto at = script.find("object map Package");
  script.replace(at, 18, "object MP_Harbor Package");
  script.replace(script.find("object world WorldInfo map"), 26, "object world WorldInfo MP_Harbor");
  script += R"(body matchgri DunGRI.PostBeginPlay
set matchgri.GameStatus 3
set matchgri.GoalScore 50
set matchgri.RoundCount 3
set matchgri.TimeLimit 20
set red.Score 2
set blue.Score 4
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
set matchgri.GameStatus 1
set matchgri.RoundCount 0
set red.Score 0
set blue.Score 0
during DunGameMP_Base.InitGameReplicationInfo body matchgri DunGRI.UpdateGRI
during DunGameMP_Base.SetGameRules set game.NumBots 4 ; set game.GoalScore 0 ; set matchgri.GoalScore 25
body game DunGameMP_Base.InitGameReplicationInfo
show game.NumBots
show game.GoalScore
show matchgri.GoalScore
during DunGameMP_Base.ChangeTeam params
body game DunGameMP_Base.PlacePlayerOnSmallestTeam NewPlayer=@ember
body input PlayerInput.PlayerInput DeltaTime=0.016
set matchgri.GameStatus 3
body input PlayerInput.PlayerInput DeltaTime=0.016
show matchgri.RoundCount
wait 1.1
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
show matchgri.RoundCount
show red.Score
show blue.Score
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "migration.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Host migration turned on for MP_Harbor",
      // GameStatus, GoalScore and RoundCount of the GRI; NetTag is Info's own, TimeLimit is not replicated.
      "[Tolva online] Host migration: the round saved (3 values of the GRI, 2 teams); players' teams: Ember 1;",
      "[Tolva online] Host migration begins",
      "[Tolva online] Host migration: the new host restores the match",
      // Read back from the guest: what SetGameRules rewrote is put back, but the number of bots it keeps.
      "[Tolva fixture] game.NumBots = 4",
      "[Tolva fixture] game.GoalScore = 50",
      "[Tolva fixture] matchgri.GoalScore = 50",
      "[Tolva fixture] The game's body runs DunGameMP_Base.ChangeTeam(Other=",
      "[Tolva online] Host migration: Ember goes back to team 1",
      // The round is given back once it has been in progress for a second.
      "[Tolva fixture] matchgri.RoundCount = 0",
      "[Tolva fixture] matchgri.RoundCount = 3",
      "[Tolva fixture] red.Score = 2",
      "[Tolva fixture] blue.Score = 4",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Host migration begins"), 1) << "a second start on the same world saves nothing";
  EXPECT_EQ(count("the round given back, GRI"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A host migration in the game program the launcher built, of a match whose
// replication info holds fixed-size arrays: each element is saved as a value
// of its own, named by its index, up to the sixteenth; once the round is in
// progress again the changed elements are given back by name, but never one
// of the players alive on a team.
TEST(ProjectKit, GivesTheSavedRoundsArraysBackElementByElement) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class Package Object
class Info Actor
class WorldInfo Info
class DunGRI Info
class DunGameMP_Base Info
property WorldInfo.GRI object
property DunGRI.WorldInfo object
property DunGRI.GameStatus int replicated
property DunGRI.RoundScores int[20] replicated
property DunGRI.Streaks byte[3] replicated
property DunGRI.NumPlayersAliveOnTeam int[2] replicated
property DunGameMP_Base.GameReplicationInfo object
function WorldInfo.Tick DeltaTime:float
function WorldInfo.BeginHostMigration
function DunGRI.PostBeginPlay
function DunGRI.UpdateGRI
function DunGameMP_Base.InitGameReplicationInfo
function DunGameMP_Base.SetGameRules
object MP_Harbor Package
object world WorldInfo MP_Harbor
object matchgri DunGRI
object game DunGameMP_Base
set world.GRI @matchgri
set matchgri.WorldInfo @world
set game.GameReplicationInfo @matchgri
)");
  script += R"(body matchgri DunGRI.PostBeginPlay
set matchgri.GameStatus 3
set matchgri.RoundScores[3] 7
set matchgri.RoundScores[15] 9
set matchgri.RoundScores[17] 11
set matchgri.Streaks[2] 5
set matchgri.NumPlayersAliveOnTeam[1] 4
call world WorldInfo.BeginHostMigration from WorldInfo.Tick
set matchgri.GameStatus 1
set matchgri.RoundScores[3] 0
set matchgri.RoundScores[15] 0
set matchgri.RoundScores[17] 0
set matchgri.Streaks[2] 0
set matchgri.NumPlayersAliveOnTeam[1] 0
during DunGameMP_Base.InitGameReplicationInfo body matchgri DunGRI.UpdateGRI
body game DunGameMP_Base.InitGameReplicationInfo
set matchgri.GameStatus 3
body input PlayerInput.PlayerInput DeltaTime=0.016
wait 1.1
body input PlayerInput.PlayerInput DeltaTime=0.016
show matchgri.RoundScores[3]
show matchgri.RoundScores[15]
show matchgri.RoundScores[17]
show matchgri.Streaks[2]
show matchgri.NumPlayersAliveOnTeam[1]
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Host migration turned on for MP_Harbor",
      // GameStatus, 16 of RoundScores' 20, Streaks' 3 and NumPlayersAliveOnTeam's 2.
      "[Tolva online] Host migration: the round saved (22 values of the GRI, 0 teams)",
      "[Tolva online] Host migration: the new host restores the match",
      // Read back from the guest: past the sixteenth element nothing was saved, and the players
      // alive are the new host's own.
      "[Tolva fixture] matchgri.RoundScores[3] = 7",
      "[Tolva fixture] matchgri.RoundScores[15] = 9",
      "[Tolva fixture] matchgri.RoundScores[17] = 0",
      "[Tolva fixture] matchgri.Streaks[2] = 5",
      "[Tolva fixture] matchgri.NumPlayersAliveOnTeam[1] = 0",
      "[Tolva menu] Quit Game chosen",
  }));
  EXPECT_EQ(count_lines(lines, "[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva
