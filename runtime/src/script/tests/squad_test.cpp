/*
 * Checks the squad logging: how a pawn is described, when a player's character or team is logged,
 * when an AI's choice of enemy draws a warning, and how often hits within one side and default
 * commands are reported. The fixture links pawns, controllers, player infos and teams through
 * their properties, and the functions under test follow those links to find side and team. Several
 * of these functions remember what they last logged or how much they have counted, so the order
 * and number of calls within a test matter.
 */
#include <string>

#include <gmock/gmock.h>

#include "script/squad.h"
#include "script_fixture.h"
#include "testing/online_state.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pawns of both sides, player and AI controllers, their teams.
class SquadTest : public ScriptTest {
 protected:
  // Each class's properties start at 0x60 and take 4 bytes: a pawn has its Controller there, a
  // controller its Pawn at 0x60 and its PlayerReplicationInfo at 0x64, an info its Team and a team
  // its TeamIndex at 0x60.
  SquadTest() {
    std::uint32_t pawn = g.Class("DunPawn");
    g.Property(pawn, {.name = "Controller", .kind = "ObjectProperty"});
    human_ = g.Class("DunPawn_HumanDun", pawn);
    grell_ = g.Class("DunPawn_GrellBase", pawn);
    std::uint32_t controller = g.Class("Controller");
    g.Property(controller, {.name = "Pawn", .kind = "ObjectProperty"});
    g.Property(controller, {.name = "PlayerReplicationInfo", .kind = "ObjectProperty"});
    // Players descend from PlayerController and AIs straight from Controller. That difference
    // shows in descriptions, which say "player" for the first and give the controller's class name
    // for the second.
    player_ = g.Class("DunPC", g.Class("PlayerController", controller));
    ai_ = g.Class("DunAI_HumanDun", controller);
    info_ = g.Class("PlayerReplicationInfo");
    g.Property(info_, {.name = "Team", .kind = "ObjectProperty"});
    team_ = g.Class("TeamInfo");
    g.Property(team_, {.name = "TeamIndex"});
    // The hit count outlasts a test, and the fifty-hit limit below can be checked only from a
    // count of zero.
    script::testing::ResetSameSideHits();
  }

  std::uint32_t Pawn(bool human) { return g.Object(human ? human_ : grell_, "Pawn"); }
  // A controller of `pawn` (player or AI) on team `team` (-1: none).
  std::uint32_t Control(std::uint32_t pawn, bool player, int team) {
    std::uint32_t controller = g.Object(player ? player_ : ai_, "Controller");
    g.Put<std::uint32_t>(controller + 0x60, pawn);
    // Pawn and controller point to each other. A description starts at the pawn and needs this way
    // back to find the controller and, through it, the team.
    if (pawn != 0) g.Put<std::uint32_t>(pawn + 0x60, controller);
    if (team >= 0) {
      // Each controller gets an info and a team object of its own, so two controllers on team 0
      // share the index but not the object, and SetTeam on one leaves the other alone.
      std::uint32_t info = g.Object(info_, "PRI");
      std::uint32_t team_object = g.Object(team_, "Team");
      g.Put<std::int32_t>(team_object + 0x60, team);
      g.Put<std::uint32_t>(info + 0x60, team_object);
      g.Put<std::uint32_t>(controller + 0x64, info);
    }
    return controller;
  }
  // Goes from the controller through its info to the team object, so it needs a controller that
  // was made with a team; without one the info is 0.
  void SetTeam(std::uint32_t controller, int team) {
    std::uint32_t info = g.Get<std::uint32_t>(controller + 0x64);
    g.Put<std::int32_t>(g.Get<std::uint32_t>(info + 0x60) + 0x60, team);
  }

  std::uint32_t human_, grell_, player_, ai_, info_, team_;
};

TEST_F(SquadTest, DescribesPawnsWithTheirSideTeamAndController) {
  std::uint32_t lone = Pawn(true);
  std::uint32_t played = Pawn(false);
  Control(played, true, 1);
  std::uint32_t squad = Pawn(true);
  Control(squad, false, 0);
  EXPECT_EQ(script::DescribePawn(base, 0), "None");
  EXPECT_EQ(script::DescribePawn(base, lone), "DunPawn_HumanDun (Human, team -1, no controller)");
  EXPECT_EQ(script::DescribePawn(base, played), "DunPawn_GrellBase (Grell, team 1, player)");
  EXPECT_EQ(script::DescribePawn(base, squad), "DunPawn_HumanDun (Human, team 0, DunAI_HumanDun)");
  // A value outside the enum has to give a name too, not a read past a table.
  EXPECT_STREQ(script::SideName(static_cast<script::Side>(7)), "none");
}

// Five calls, three lines: the first sight of the player, the change to team 1 and the change of
// character. The two repeats are silent.
TEST_F(SquadTest, LogsAPlayersCharacterOrTeamOnlyWhenEitherChanges) {
  std::uint32_t pawn = Pawn(true);
  std::uint32_t pc = Control(pawn, true, 0);
  script::NotePlayerPawn(base, pc);
  script::NotePlayerPawn(base, pc);
  SetTeam(pc, 1);
  script::NotePlayerPawn(base, pc);
  std::uint32_t other = Pawn(true);
  // Only the controller's link is changed. The new pawn doesn't point back, so its own description
  // says team -1 and no controller, while the team at the end of the line comes from the player
  // controller and is still 1.
  g.Put<std::uint32_t>(pc + 0x60, other);
  script::NotePlayerPawn(base, pc);
  script::NotePlayerPawn(base, pc);
  EXPECT_THAT(log.texts(),
              ElementsAre(fmt::format("[Tolva pawn] Player controller {:08X} (DunPC): character "
                                      "DunPawn_HumanDun (Human, team 0, player), team 0", pc),
                          fmt::format("[Tolva pawn] Player controller {:08X} (DunPC): character "
                                      "DunPawn_HumanDun (Human, team 1, player), team 1", pc),
                          fmt::format("[Tolva pawn] Player controller {:08X} (DunPC): character "
                                      "DunPawn_HumanDun (Human, team -1, no controller), team 1", pc)));
}

TEST_F(SquadTest, WarnsWhenAnAIChoosesAnEnemyOfItsOwnSide) {
  std::uint32_t ai_pawn = Pawn(true);
  std::uint32_t ai = Control(ai_pawn, false, 0);
  std::uint32_t fn = g.Function(ai_, {.name = "SetEnemy", .params = {{.name = "NewEnemy", .kind = "ObjectProperty"}}});
  ScriptCall call = g.Call(fn, ai);
  struct Case {
    std::uint32_t enemy;
    bool warned;
  };
  std::uint32_t grell = Pawn(false);
  std::uint32_t mate = Pawn(true);
  std::uint32_t rival_player = Pawn(false);
  Control(rival_player, true, 1);
  std::uint32_t team_player = Pawn(false);
  Control(team_player, true, 0);
  // The AI is a Human on team 0. The Grell without a team passes and the Human without one is
  // warned about, both by side. For the two Grell players the team decides: team 1 passes, team 0
  // is warned about although the sides differ. The AI's own pawn draws no warning.
  const Case cases[] = {{grell, false}, {mate, true}, {rival_player, false}, {team_player, true}, {ai_pawn, false}};
  for (const Case& c : cases) {
    // Without this, the warning about `mate` would still be in the log when `rival_player` is
    // checked.
    log.sink().clear();
    g.Put<std::uint32_t>(call.locals, c.enemy);
    script::NoteEnemyChoice(base, fn, call.frame, ai);
    EXPECT_EQ(log.Contains("chooses an enemy of its own side"), c.warned) << script::DescribePawn(base, c.enemy);
  }
}

TEST_F(SquadTest, DescribesTheFirstFiftySameSideHitsThenEveryHundredth) {
  std::uint32_t victim = Pawn(true);
  std::uint32_t attacker = Pawn(true);
  std::uint32_t ai = Control(attacker, false, 0);
  std::uint32_t player = Control(Pawn(true), true, 0);
  // A damage type is itself a class object, and its name ends up in the description.
  std::uint32_t damage_type = g.Object(g.Class("Class"), "DmgType_Rifle");
  std::uint32_t fn = g.Function(human_, {.name = "TakeDamage",
                                         .params = {{.name = "Damage"},
                                                    {.name = "InstigatedBy", .kind = "ObjectProperty"},
                                                    {.name = "DamageType", .kind = "ClassProperty"}}});
  ScriptCall call = g.Call(fn, victim);
  // The arguments lie 4 bytes apart in the order of the parameters: Damage, InstigatedBy,
  // DamageType. A negative damage still counts as a hit and is printed with its sign.
  g.Put<std::int32_t>(call.locals, -5);
  g.Put<std::uint32_t>(call.locals + 8, damage_type);

  g.Put<std::uint32_t>(call.locals + 4, player);  // a player's hits are never counted
  // This hit must leave the count alone, or the text for the fiftieth AI hit below would say 51 so
  // far.
  EXPECT_EQ(script::SameSideDamage(base, fn, call.frame, victim), "");

  g.Put<std::uint32_t>(call.locals + 4, ai);
  std::vector<int> described;
  std::string fiftieth;
  // 201 hits are the fewest that reach the second of the later reports: after the first fifty, the
  // 101st and the 201st are described.
  for (int hit = 1; hit <= 201; ++hit) {
    std::string text = script::SameSideDamage(base, fn, call.frame, victim);
    if (!text.empty()) described.push_back(hit);
    if (hit == 50) fiftieth = text;
  }
  std::vector<int> want;
  for (int hit = 1; hit <= 50; ++hit) want.push_back(hit);
  want.push_back(101);
  want.push_back(201);
  EXPECT_EQ(described, want);
  EXPECT_EQ(fiftieth,
            "-5 damage to DunPawn_HumanDun (Human, team -1, no controller) from DunPawn_HumanDun (Human, "
            "team 0, DunAI_HumanDun) (DmgType_Rifle; 50 so far)");
}

TEST_F(SquadTest, LogsADefaultCommandAgainOnlyAfterAnotherWasStored) {
  std::uint32_t ai = Control(Pawn(true), false, 0);
  std::uint32_t command_class = g.Class("AICommand");
  std::uint32_t follow = g.Object(command_class, "AICmd_Follow");
  std::uint32_t attack = g.Object(command_class, "AICmd_Attack");
  // The repeated follow is dropped, but follow after attack is logged again, because the
  // comparison is with the last command and not with all earlier ones. Storing 0 counts as a
  // change and is logged as None.
  for (std::uint32_t command : {follow, follow, attack, follow, 0u}) script::NoteDefaultCommand(base, ai, command);
  const std::string who = "[Tolva squad] DunPawn_HumanDun (Human, team 0, DunAI_HumanDun) falls back to ";
  EXPECT_THAT(log.texts(), ElementsAre(who + "AICmd_Follow", who + "AICmd_Attack", who + "AICmd_Follow", who + "None"));
}

}  // namespace
}  // namespace tolva::testing
