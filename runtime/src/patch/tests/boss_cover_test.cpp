/*
 * Checks the script code generated for the boss fight by assembling it and comparing the bytes
 * with the same logic written out by hand. The fixture adds the objects that the code refers to
 * before it builds the package, and one package serves as both script and engine package. Both
 * sides go through the same assembler, so a mismatch means different tokens, references or jumps.
 */
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "patch/boss_cover.h"
#include "patch/expressions.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

// The package is a snapshot taken by Build, so each export has to be added before that call. The
// builder is declared after the package and is therefore destroyed before it.
class BossCoverTest : public ::testing::Test {
 protected:
  BossCoverTest() {
    auto& b = game_.b;
    const std::int32_t controller = b.Import("Core", "Class", game_.engine, "Controller");
    enemy_ = b.Import("Core", "ObjectProperty", controller, "Enemy");
    boss_ = b.Export(0, 0, "DunPawn_GrellGeneralKorvBase");
    shield_ = b.Export(game_.bool_prop, boss_, "bShieldDispersed");
    mount_ = b.Export(0, 0, "Vehicle_Harrow_Base");
    gunner_ = b.Export(game_.object_prop, mount_, "Gunner");
    const std::int32_t command = b.Export(0, 0, "AICommand");
    rate_ = b.Export(game_.function, command, "AdjustEnemyRating");
    cover_ = b.Export(0, 0, "AICmd_Base_CoverAI_vsKorv");
    pkg_ = std::make_unique<Package>(game_.Build());
    builder_ = std::make_unique<Builder>(*pkg_, *pkg_, "DunGame");
  }
  testing::Game game_;
  std::int32_t enemy_ = 0, boss_ = 0, shield_ = 0, mount_ = 0, gunner_ = 0, rate_ = 0, cover_ = 0;
  std::unique_ptr<Package> pkg_;
  std::unique_ptr<Builder> builder_;
};

TEST_F(BossCoverTest, RatingIsMinusOneWhileTheShieldIsUp) {
  const Fields f{{"Korv", 101}, {"EnemyPawn", 102}, {"out_Rating", 103}};
  const Code korv = bytecode::Local(101), enemy = bytecode::Local(102), rating = LocalOut(103);
  // If the enemy is not the boss itself but a mount, the boss is taken from the mount's gunner.
  // The first jump skips that step when the direct cast worked or the enemy is no mount. The
  // second goes to the parent call when no boss was found or the shield is dispersed; otherwise
  // the rating is -1 and the function returns early.
  const Code want{
      Let(korv, Cast(boss_, enemy)),
      JumpIfNot("check", AndAlso(IsNone(korv), NotNone(Cast(mount_, enemy)))),
      Let(korv, Cast(boss_, Context(Cast(mount_, enemy), Instance(gunner_), gunner_, false))),
      Label("check"),
      JumpIfNot("super", AndAlso(NotNone(korv),
                                 Not(Context(korv, BoolVariable(Instance(shield_)), shield_, false)))),
      Let(rating, FloatConst(-1.0f)), Return(), Label("super"),
      CallFinal(rate_, {rating, enemy}), Return(), End()};
  EXPECT_EQ(Assemble(AdjustRatingVsKorv(*builder_, f)).bytes, Assemble(want).bytes);
  try {
    AdjustRatingVsKorv(*builder_, {{"Korv", 101}});
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.what, "the code needs a field EnemyPawn");
  }
}

TEST_F(BossCoverTest, CoverCommandWhenTheBossOrHisMountIsTheEnemy) {
  const Code enemy = Instance(enemy_);
  const Code want{
      JumpIfNot("skip", OrElse(NotNone(Cast(boss_, enemy)),
                               AndAlso(NotNone(Cast(mount_, enemy)),
                                       NotNone(Cast(boss_, Context(Cast(mount_, enemy), Instance(gunner_),
                                                                   gunner_, false)))))),
      Return(ObjectConst(cover_)), Label("skip"), End()};
  // The generated code is a fragment without an end token, so one is added before assembling it.
  EXPECT_EQ(Assemble(Code{CoverAiVsKorvCode(*builder_), End()}).bytes, Assemble(want).bytes);
}

TEST(BossCoverNames, AGameWithoutTheBossFails) {
  testing::Game g;
  const Package pkg(g.Build());
  Builder b(pkg, pkg, "DunGame");
  try {
    CoverAiVsKorvCode(b);
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.what, "DunGame.DunPawn_GrellGeneralKorvBase is not in DunGame");
  }
}

}  // namespace
}  // namespace tolva::dlc
