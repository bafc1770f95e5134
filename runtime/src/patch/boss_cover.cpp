/*
 * Writes script code for two AI decisions about one boss, as lists of bytecode pieces that the
 * Builder later assembles. Both look for the boss in two places: as the enemy itself, then as the
 * gunner of a mount that is the enemy.
 */
#include "patch/boss_cover.h"

#include "patch/expressions.h"

namespace tolva::dlc {
namespace {

constexpr const char* kBoss = "DunGame.DunPawn_GrellGeneralKorvBase";
constexpr const char* kMount = "DunGame.Vehicle_Harrow_Base";
constexpr const char* kGunner = "DunGame.Vehicle_Harrow_Base.Gunner";

}  // namespace

using namespace bytecode;

// JumpIfNot goes to its label when the condition fails, so the gunner is read only when the enemy
// is a mount. The boss returns early with -1; other enemies get the parent's rating.
Code AdjustRatingVsKorv(Builder& b, const Fields& fields) {
  const std::int32_t boss = b.Ref(kBoss);
  const std::int32_t mount = b.Ref(kMount);
  const Code korv = bytecode::Local(Field(fields, "Korv"));
  const Code enemy = bytecode::Local(Field(fields, "EnemyPawn"));
  const Code rating = LocalOut(Field(fields, "out_Rating"));
  return {
      Let(korv, Cast(boss, enemy)),
      JumpIfNot("check", AndAlso(IsNone(korv), NotNone(Cast(mount, enemy)))),
      Let(korv, Cast(boss, Member(b, Cast(mount, enemy), kGunner))),
      Label("check"),
      JumpIfNot("super",
                AndAlso(NotNone(korv), Not(BoolMember(b, korv, "DunGame.DunPawn_GrellGeneralKorvBase.bShieldDispersed")))),
      Let(rating, FloatConst(-1.0f)),
      Return(),
      Label("super"),
      CallFinal(b.Ref("DunGame.AICommand.AdjustEnemyRating"), {rating, enemy}),
      Return(),
      End(),
  };
}

// Falls through at skip without a Return, so the statements after it still run for other enemies.
Code CoverAiVsKorvCode(Builder& b) {
  const std::int32_t boss = b.Ref(kBoss);
  const std::int32_t mount = b.Ref(kMount);
  const Code enemy = Instance(b.Ref("Engine.Controller.Enemy"));
  return {
      JumpIfNot("skip", OrElse(NotNone(Cast(boss, enemy)),
                               AndAlso(NotNone(Cast(mount, enemy)),
                                       NotNone(Cast(boss, Member(b, Cast(mount, enemy), kGunner)))))),
      Return(ObjectConst(b.Ref("DunGame.AICmd_Base_CoverAI_vsKorv"))),
      Label("skip"),
  };
}

Code CoverAiVsKorv(Builder& b, const Fields&, const DiscCode&) { return CoverAiVsKorvCode(b); }

}  // namespace tolva::dlc
