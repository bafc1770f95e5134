/*
 * Builds bytecode that makes player controller and HUD scripts aware of the satellite camera pawn
 * and of the player driving its turret. SatelliteCamera and SatelliteTurret give shared
 * expressions that start from the controller's own Pawn, and the other makers turn them into
 * statements. Scripts() in tables.cpp decides which statement each one precedes or replaces, so
 * the statement numbers used here must agree with the keys there.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {

using namespace bytecode;

namespace {
constexpr const char* kCamera = "DunGame.DunPawn_SatelliteLNCCamera_Base";
constexpr const char* kCameraTurret = "DunGame.DunPawn_SatelliteLNCCamera_Base.SatelliteTurret";
}  // namespace

// The cast gives None for another kind of pawn, which SatelliteDun and SatelliteDriverLeaves test
// first.
Code SatelliteCamera(Builder& b) { return Cast(b.Ref(kCamera), InstanceOf(b, "Engine.Controller.Pawn")); }

Code SatelliteTurret(Builder& b) { return Member(b, SatelliteCamera(b), kCameraTurret); }

Code SatelliteDun(Builder& b, const Fields& fields, const DiscCode&) {
  const Code dun = LocalField(fields, "Dun");
  // A Dun that is already set is kept; the turret's driver fills it just when it is None.
  return {
      JumpIfNot("skip", AndAlso(IsNone(dun), NotNone(SatelliteCamera(b)))),
      Let(dun, Cast(b.Ref("DunGame.DunPawn_VANTORDun"), Member(b, SatelliteTurret(b), "Engine.Vehicle.Driver"))),
      Label("skip"),
  };
}

Code SatelliteDriverLeaves(Builder& b, const Fields&, const DiscCode&) {
  return {
      JumpIfNot("skip", NotNone(SatelliteCamera(b))),
      Context(SatelliteTurret(b), Call(b.NameIndex("DriverLeave"), {TrueConst()}),
              b.Ref("Engine.Vehicle.DriverLeave.ReturnValue"), false),
      Label("skip"),
  };
}

Code ViewSatelliteDriver(Builder& b, const Fields& fields, const DiscCode& script) {
  const Code camera = LocalField(fields, "SLNCCam");
  const Code turret = Member(b, camera, kCameraTurret);
  const Code driver = Member(b, turret, "Engine.Vehicle.Driver");
  // The Let must come first: turret and driver are expressions that read the camera local when the
  // script runs. The tests then go from camera to turret to driver, and if one is None the
  // replaced statement 8 runs instead.
  return {
      Let(camera, Cast(b.Ref(kCamera), LocalField(fields, "BestGP"))),
      JumpIfNot("other", AndAlso(AndAlso(NotNone(camera), NotNone(turret)), NotNone(driver))),
      Call(b.NameIndex("SetViewTarget"), {driver, EmptyParm()}),
      Jump("done"),
      Label("other"),
      script.Statement(8),
      Label("done"),
  };
}

Code SatelliteTurretEvent(Builder& b, const Fields&, const DiscCode& script) {
  // Compares the exact class name, so a subclass with another name still runs statement 4.
  const Code class_name =
      Member(b, Member(b, InstanceOf(b, "Engine.Controller.Pawn"), "Core.Object.Class"), "Core.Object.Name");
  return {
      JumpIfNot("skip", Native(NOT_EQUAL_NAME_NAME, {class_name, NameConst(b.NameIndex("Turret_SatelliteLNC"))})),
      script.Statement(4),
      Label("skip"),
  };
}

Code NoHealthOnSatellite(Builder& b, const Fields& fields, const DiscCode& script) {
  // Statement 83 has to be a conditional jump; its own label and condition are reused, so the
  // branch still leads to the same place.
  const auto [label, condition] = script.Condition(83);
  const Code pawn = Member(b, LocalField(fields, "PC"), "Engine.Controller.Pawn");
  return JumpIfNot(label, AndAlso(condition, IsNone(Cast(b.Ref("DunGame.Turret_SatelliteLNCBase"), pawn))));
}

}  // namespace tolva::dlc
