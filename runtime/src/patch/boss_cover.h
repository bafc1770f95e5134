#pragma once
// Allies fighting the add-on's shielded boss: no target while the shield is
// up, and a cover command when the boss (or the mount he rides) is the enemy.
#include "patch/builder.h"

namespace tolva::dlc {

// Whole body of AICmd_Base_CoverAI_vsKorv.AdjustEnemyRating.
bytecode::Code AdjustRatingVsKorv(Builder& b, const Fields& fields);
// Goes ahead of statement 8 of DunAI_VANTORDun.GetDefaultCommand.
bytecode::Code CoverAiVsKorv(Builder& b, const Fields& fields, const bytecode::DiscCode& script);
bytecode::Code CoverAiVsKorvCode(Builder& b);

}  // namespace tolva::dlc
