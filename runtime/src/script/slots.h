#pragma once
// Cache slots of the property names looked up through the class caches
// (CachedOffset, ObjectField, IntField, CachedBool). A slot stands for its
// name in the cache key, so each name has one slot and no slot serves two
// names: add a line per new name.
#include <cstdint>

namespace tolva::script {

enum class Slot : std::uint8_t {
  kHealth,
  kController,
  kPawn,
  kPlayerReplicationInfo,
  kTeam,
  kTeamIndex,
  kWorldInfo,
  kGame,
  kActiveReloadNumBonusShots,
  kMouseX,
  kMouseY,
  kMouseSensitivity,
  kPlayer,
  kPauser,
  kProfileSettings,
  kMyDunPawn,
  kRole,
  kSpecialMove,
  kSpecialMoves,
  kSwitchingWeapons,
  kCanFireWeapon,
  kControllerId,
  kTurn,
  kLookUp,
  kEffects,
  kTimeDilation,
  kStrafe,
  kLookRightScale,
  kPlayerCamera,
  kPlayerInput,
  kIgnoreLookInput,
  kCameraCache,
  kPlayerPostProcess,
  kViewportClient,
  kDefaultPostProcess,
  kWorldPostProcessChain,
  kSteeringPct,
  kAimAssistScale,
  kAimAssistScaleWhileTargeting,
  kInvertMouse,
  kInvertTurn,
  kEnableMouseSmoothing,
  kEnableFOVScaling,

  kCount
};

}  // namespace tolva::script
