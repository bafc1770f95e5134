#pragma once
// Downloadable content support as the script hooks use it.
#include <cstdint>

#include "rex/ppc/context.h"

namespace tolva::dlc {

// For a script call whose function is missing (r6 = 0): true when the call
// was skipped (the caller's bytecode stepped past it, its result zeroed);
// false when the caller goes on, with a substitute in r6 or none.
bool HandleMissingSuper(PPCContext& ctx, std::uint8_t* base);
void OnChapterCompleted(int chapter, bool arcade);
void OnAchievementProgress(std::uint32_t achievement, int count);
// Before AddEnemyLocators runs on `object`: binds the satellite camera's targets.
void BindSatelliteTargets(std::uint8_t* base, std::uint32_t object);

}  // namespace tolva::dlc
