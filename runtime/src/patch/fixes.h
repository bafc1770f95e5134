#pragma once
// The code makers the add-on's tables name: whole bodies of new or replaced
// functions, and edits of existing functions' statements. Each resolves its
// guest names while it runs; a name or field the game lacks fails the build.
#include <cstdint>

#include "patch/boss_cover.h"
#include "patch/builder.h"

namespace tolva::dlc {

using bytecode::Code;
using bytecode::DiscCode;

// The function's field of that name, as a local variable.
inline Code LocalField(const Fields& fields, const std::string& name) {
  return bytecode::Local(Field(fields, name));
}
// The running object's member at that path.
inline Code InstanceOf(const Builder& b, const std::string& path) {
  return bytecode::Instance(b.Ref(path));
}

// Tutorials.
Code TutorialTime(Builder& b);
Code TutorialStart(Builder& b, const Fields& fields);
Code TutorialSceneOpened(Builder& b, const Fields& fields);
Code TutorialCompleted(Builder& b, const Fields& fields);
Code TutorialActivatedAtOnce(Builder& b, const Fields& fields, const DiscCode& script);
Code StartTutorialNotice(Builder& b, const Fields& fields, const DiscCode& script);

// Climbing over high walls.
Code NoteHighWall(Builder& b, const Fields& fields, const DiscCode& script);
Code MantleOverWall(Builder& b, const Fields& fields, const DiscCode& script);
Code DropAfterWall(Builder& b, const Fields& fields, const DiscCode& script);

// The field log's acts, and the pawn-controlling move.
Code MainCampaignActsWith(Builder& b, const Fields& fields, const char* index);
Code MainCampaignActs(Builder& b, const Fields& fields, const DiscCode& script);
Code MainCampaignActsIdx(Builder& b, const Fields& fields, const DiscCode& script);
Code PawnControllingMove(Builder& b, const Fields& fields);

// Post-process effects of the player controller.
Code EnablePostProcessEffects(Builder& b, const Fields& fields);
Code DisablePostProcessEffects(Builder& b, const Fields& fields);

// The thrumm.
Code ThrummOuter(Builder& b, const std::string& path);
Code ThrummEvaluateActivation(Builder& b, const Fields& fields);
Code ThrummPushed(Builder& b, const Fields& fields);
Code ThrummPopped(Builder& b, const Fields& fields);
Code ThrummAttackTruck(Builder& b);
Code ThrummScriptedEnemy(Builder& b, const Fields& fields, const DiscCode& script);
Code ThrummRocketTarget(Builder& b, const Fields& fields, const DiscCode& script);
Code ThrummGunLookTarget(Builder& b, const Fields& fields, const DiscCode& script);

// The harrow.
Code NoteHarrowHealth(Builder& b, const Fields& fields, const DiscCode& script);
Code HarrowHitAnimName(Builder& b, const Fields& fields, const DiscCode& script);
Code KorvHarrowHitReaction(Builder& b, const Fields& fields, const DiscCode& script);
Code RemoveWaypadMesh(Builder& b, const Fields& fields, const DiscCode& script);
Code HarrowLandingRate(Builder& b, const Fields& fields, const DiscCode& script);
Code ResetTakeOffTime(Builder& b, const Fields& fields, const DiscCode& script);
Code HarrowCursor(Builder& b, const Fields& fields, const DiscCode& script);

// The grappling drop.
Code GrapplingDropStarted(Builder& b, const Fields& fields);

// The satellite turret.
Code SatelliteCamera(Builder& b);
Code SatelliteTurret(Builder& b);
Code SatelliteDun(Builder& b, const Fields& fields, const DiscCode& script);
Code SatelliteDriverLeaves(Builder& b, const Fields& fields, const DiscCode& script);
Code ViewSatelliteDriver(Builder& b, const Fields& fields, const DiscCode& script);
Code SatelliteTurretEvent(Builder& b, const Fields& fields, const DiscCode& script);
Code NoHealthOnSatellite(Builder& b, const Fields& fields, const DiscCode& script);

// Emergence holes and spawning.
Code OpenEmergenceHole(Builder& b, const Fields& fields);
Code SealEmergenceHole(Builder& b, const Fields& fields);
Code CheckFinishedSpawning(Builder& b, const Fields& fields);
Code SpawnSlotScaled(Builder& b, const Fields& fields, const DiscCode& script);
Code CheckSpawningLater(Builder& b, const Fields& fields, const DiscCode& script);
Code StopCheckingSpawning(Builder& b, const Fields& fields, const DiscCode& script);

// The ravager.
Code RavagerEvent(Builder& b, std::uint8_t index);
Code RavagerVulnerableEvent(Builder& b, const Fields& fields, const DiscCode& script);
Code RavagerInvulnerableEvent(Builder& b, const Fields& fields, const DiscCode& script);
Code FireAtVulnerableRavager(Builder& b, const Fields& fields, const DiscCode& script);
Code MoveToRavagerUnlessPassive(Builder& b, const Fields& fields, const DiscCode& script);

}  // namespace tolva::dlc
