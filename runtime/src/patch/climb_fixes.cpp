/*
 * Builds script bytecode for climbing over a high wall and for the drop out of a grappling-hook
 * climb. NoteHighWall copies the marker's flag into bMantleOverWall on the move; MantleOverWall
 * and DropAfterWall test that flag, so it has to be set before either of them runs. Those three
 * yield fragments to splice into an existing script, while GrapplingDropStarted yields a whole
 * body with its own return and end.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

constexpr std::uint8_t kBodyStanceFullBody = 0;
constexpr const char* kHighWallAnimation = "Climb_over";
constexpr std::uint8_t kDropAfterWallMove = 159;

Code PawnOwner(Builder& b) { return InstanceOf(b, "DunGame.DunSpecialMove.PawnOwner"); }

Code MantleOverWallFlag(Builder& b) {
  return BoolVariable(InstanceOf(b, "DunGame.DSM_GrapplingHook_DynamicClimb.bMantleOverWall"));
}

// HighWall.Stance[0].<field>
Code StanceField(Builder& b, const Fields& fields, const std::string& field) {
  // Both struct steps pass true because the result is the target of a Let; HarrowCursor, which
  // only reads its members, passes false.
  const Code stance = StructMember(b.Ref("DunGame.DunPawn.BodyStance.Stance"), b.Ref("DunGame.DunPawn.BodyStance"),
                                   LocalField(fields, "HighWall"), true);
  return StructMember(b.Ref("DunGame.DunPawn.BodyStanceInternal." + field),
                      b.Ref("DunGame.DunPawn.BodyStanceInternal"), ArrayElement(IntZero(), stance), true);
}

}  // namespace

Code NoteHighWall(Builder& b, const Fields&, const DiscCode&) {
  const Code marker = Member(b, PawnOwner(b), "DunGame.DunPawn.CurrentGrapplingMarker");
  return LetBool(MantleOverWallFlag(b), BoolMember(b, marker, "DunGame.Dun_GrappleHookMarker.bHighWall"));
}

// With the flag clear, control jumps to the local label and goes on with what follows the
// fragment. With it set, HighWall is filled in before BS_Play receives it, and the script then
// resumes at disc statement 8.
Code MantleOverWall(Builder& b, const Fields& fields, const DiscCode& script) {
  const Code high_wall = LocalField(fields, "HighWall");
  const Code speed = InstanceOf(b, "DunGame.DunSpecialMove.SpeedModifier");
  // The third argument is 0.2 divided by the speed: 0.1 at a SpeedModifier of 2, 0.4 at 0.5.
  const Code play = CallFinal(b.Ref("DunGame.DunPawn.BS_Play"),
                              {high_wall, speed, Native(DIVIDE_FLOAT_FLOAT, {FloatConst(0.2f), speed}),
                               FloatConst(0.0f), EmptyParm(), EmptyParm(), EmptyParm(), EmptyParm()});
  return {
      JumpIfNot("disc", MantleOverWallFlag(b)),
      Let(StanceField(b, fields, "Slot"), ByteConst(kBodyStanceFullBody)),
      Let(StanceField(b, fields, "AnimName"), NameConst(b.NameIndex(kHighWallAnimation))),
      Context(PawnOwner(b), play, b.Ref("DunGame.DunPawn.BS_Play.ReturnValue"), false),
      Context(PawnOwner(b), CallFinal(b.Ref("DunGame.DunPawn.BS_SetAnimEndNotify"), {high_wall, TrueConst()}), 0,
              false),
      Context(PawnOwner(b),
              CallFinal(b.Ref("DunGame.DunPawn.BS_SetRootBoneAxisOptions"),
                        {high_wall, ByteConst(2), ByteConst(2), ByteConst(2)}),
              0, false),
      Jump(script.LabelOf(8)),
      Label("disc"),
  };
}

Code DropAfterWall(Builder& b, const Fields&, const DiscCode&) {
  // When the package holds no such return property, 0 is passed to Context in its place and Ref is
  // not called.
  const std::int32_t result = b.package().Find("DunPawn.DoSpecialMove.ReturnValue") != 0
                                  ? b.Ref("DunGame.DunPawn.DoSpecialMove.ReturnValue")
                                  : 0;
  const Code start = Call(b.NameIndex("DoSpecialMove"),
                          {ByteConst(kDropAfterWallMove), TrueConst(), EmptyParm(), EmptyParm(), EmptyParm()});
  return {JumpIfNot("skip", MantleOverWallFlag(b)), Context(PawnOwner(b), start, result, false), Label("skip")};
}

// Velocity.Z is written after the parent's start and PlayFall, so that a value those calls leave
// there does not win.
Code GrapplingDropStarted(Builder& b, const Fields& fields) {
  const Code velocity = Member(b, InstanceOf(b, "DunGame.DunSpecialMove.PawnOwner"), "Engine.Actor.Velocity");
  return {
      CallFinal(b.Ref("DunGame.DSM_BaseVariableFall.SpecialMoveStarted"),
                {BoolVariable(LocalField(fields, "bForced")), LocalField(fields, "PrevMove")}),
      Call(b.NameIndex("PlayFall"), {FloatConst(0.0f)}),
      Let(StructMember(b.Ref("Core.Object.Vector.Z"), b.Ref("Core.Object.Vector"), velocity, true),
          InstanceOf(b, "DunGame.DSM_GrapplingHook_DynamicClimbDrop.FallStartSpeedZ")),
      Return(),
      End(),
  };
}

}  // namespace tolva::dlc
