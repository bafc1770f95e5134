/*
 * Builds script bytecode for the thrumm, harrow and ravager enemies and the AI that drives or
 * targets them. Functions that take a DiscCode give fragments for an existing script: they either
 * fall through at a closing label, return early, or reuse a statement or condition of that script.
 * Those that take only a Builder and Fields give whole bodies with their own ending, and
 * ThrummAttackTruck gives state code that ends in a stop. Some fragments work in pairs through a
 * script variable, such as the health noted before a hit and compared after it.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

// In seconds, and applied twice: to the time since the AI was created and to the time since the
// last activation.
constexpr float kThrummAttackInterval = 13.0f;
constexpr const char* kThrummPawn = "DunGame.DunPawn_GrellThrummBase";
constexpr const char* kKorvHarrow = "Vehicle_HarrowGeneralKorv";
constexpr std::uint8_t kRoleAuthority = 3;
constexpr std::uint8_t kCombatMoodPassive = 2;

Code Health(Builder& b) { return InstanceOf(b, "Engine.Pawn.Health"); }

}  // namespace

// --- The thrumm -----------------------------------------------------------------

Code ThrummOuter(Builder& b, const std::string& path) {
  return Member(b, InstanceOf(b, "Core.Object.Outer"), path);
}

// Returns 1.2 if there is a target, the main gun is intact and both intervals have passed, and -1
// otherwise. The comparisons are strict. At time 40, with the AI created at 20 and last activated
// at 30, the gaps are 20 and 10, so the second fails and the result is -1.
Code ThrummEvaluateActivation(Builder& b, const Fields& fields) {
  const Code ai = LocalField(fields, "AI");
  const Code now = Member(b, Member(b, ai, "Engine.Actor.WorldInfo"), "Engine.WorldInfo.TimeSeconds");
  auto since = [&](const Code& t) { return Native(SUBTRACT_FLOAT_FLOAT, {now, t}); };
  const Code targets = Native(GREATER_INT_INT, {ArrayLength(Member(b, ai, "DunGame.DunAI.TargetList")), IntZero()});
  const Code gun = Not(Context(Cast(b.Ref(kThrummPawn), Member(b, ai, "Engine.Controller.Pawn")),
                               CallFinal(b.Ref("DunGame.DunPawn_GrellThrummBase.IsMainGunDestroyed"), {}),
                               b.Ref("DunGame.DunPawn_GrellThrummBase.IsMainGunDestroyed.ReturnValue"), false));
  const Code created =
      Native(GREATER_FLOAT_FLOAT, {since(Member(b, ai, "Engine.Actor.CreationTime")), FloatConst(kThrummAttackInterval)});
  const Code activated = Native(
      GREATER_FLOAT_FLOAT,
      {since(Member(b, LocalField(fields, "ActivationData"), "DunGame.UtilBasedAICmdMetaDataPacket.LastActivationTime")),
       FloatConst(kThrummAttackInterval)});
  return {
      JumpIfNot("no", AndAlso(AndAlso(AndAlso(targets, gun), created), activated)),
      Return(FloatConst(1.2f)),
      Label("no"),
      Return(FloatConst(-1.0f)),
      ReturnNothing(Field(fields, "ReturnValue")),
      End(),
  };
}

// The parent's Pushed runs before the change to the state AttackTruck; the three remaining
// GotoState arguments are left empty.
Code ThrummPushed(Builder& b, const Fields&) {
  return {CallFinal(b.Ref("GameFramework.GameAICommand.Pushed"), {}),
          Native(GOTO_STATE, {NameConst(b.NameIndex("AttackTruck")), EmptyParm(), EmptyParm(), EmptyParm()}),
          Return(), End()};
}

Code ThrummPopped(Builder& b, const Fields&) {
  // Each pass of the loop appends to the code so far, so the script runs the parent's Popped, then
  // SelectEnemy on the left gun, right gun and driver, and only then sets Focus to the outer AI's
  // FireTarget.
  Code out = CallFinal(b.Ref("DunGame.AICommand.Popped"), {});
  for (const char* slave : {"DunGame.DunAI_Thrumm.LeftGunAI", "DunGame.DunAI_Thrumm.RightGunAI", "DunGame.DunAI_Thrumm.DriverAI"})
    out = {out, Context(ThrummOuter(b, slave), Call(b.NameIndex("SelectEnemy"), {}),
                        b.Ref("DunGame.DunAI_Thrumm_Slave.SelectEnemy.ReturnValue"), false)};
  return {out, Let(ThrummOuter(b, "Engine.Controller.Focus"), ThrummOuter(b, "DunGame.DunAI.FireTarget")), Return(),
          End()};
}

// The driver is aimed before it is told to fire, and both steps depend on SelectScriptedTarget
// returning true. Either way control reaches "pop", so the command is removed even when there was
// no target to shoot at.
Code ThrummAttackTruck(Builder& b) {
  const Code outer = InstanceOf(b, "Core.Object.Outer");
  const Code driver = ThrummOuter(b, "DunGame.DunAI_Thrumm.DriverAI");
  const Code select = Context(outer, Call(b.NameIndex("SelectScriptedTarget"), {}),
                              b.Ref("DunGame.DunAI.SelectScriptedTarget.ReturnValue"), true);
  const Code aim = Call(b.NameIndex("SetScriptedFireTarget"),
                        {ThrummOuter(b, "DunGame.DunAI.FireTarget"), FalseConst(), FloatConst(3.0f)});
  const Code fire = Call(b.NameIndex("FireRockets"), {outer});
  const Code pop = Call(b.NameIndex("PopCommand"), {Self()});
  return {
      Label("Begin"),
      JumpIfNot("pop", select),
      Context(driver, aim, 0, false),
      Context(driver, fire, 0, false),
      Label("pop"),
      Context(outer, pop, 0, true),
      Stop(),
  };
}

// Takes the scripted target as the enemy if it is a pawn and neither bDeleteMe nor bTearOff is
// set, then returns whether an enemy is now set. Otherwise it falls through to the code that
// follows.
Code ThrummScriptedEnemy(Builder& b, const Fields&, const DiscCode&) {
  const Code target = InstanceOf(b, "DunGame.DunAI_Thrumm_Slave.ScriptedFireTarget");
  const std::int32_t pawn = b.Ref("Engine.Pawn");
  return {
      JumpIfNot("skip", AndAlso(AndAlso(NotNone(Cast(pawn, target)), Not(BoolMember(b, target, "Engine.Actor.bDeleteMe"))),
                                Not(BoolMember(b, target, "Engine.Actor.bTearOff")))),
      Call(b.NameIndex("SetEnemy"), {Cast(pawn, target)}),
      Return(NotNone(InstanceOf(b, "Engine.Controller.Enemy"))),
      Label("skip"),
  };
}

Code ThrummRocketTarget(Builder& b, const Fields& fields, const DiscCode& script) {
  const Code thrumm = LocalField(fields, "ThrummGP");
  const Code gun_target = Member(b, thrumm, "DunGame.DunPawn_GrellThrummBase.MainGunTarget");
  // The cast has to be stored first, because the test and gun_target both read through this local.
  // Without a thrumm or a main gun target, the script's own statement 4 picks the target as
  // before.
  return {
      Let(thrumm, Cast(b.Ref(kThrummPawn), LocalField(fields, "Thrumm"))),
      JumpIfNot("other", AndAlso(NotNone(thrumm), NotNone(gun_target))),
      Let(LocalField(fields, "FireTarget"), gun_target),
      Jump("done"),
      Label("other"),
      script.Statement(4),
      Label("done"),
  };
}

Code ThrummGunLookTarget(Builder& b, const Fields& fields, const DiscCode&) {
  return Let(Member(b, LocalField(fields, "SkelController"), "Engine.SkelControlLookAt.DesiredTargetLocation"),
             Member(b, LocalField(fields, "TargActor"), "Engine.Actor.Location"));
}

// --- The harrow -------------------------------------------------------------------

Code NoteHarrowHealth(Builder& b, const Fields& fields, const DiscCode&) {
  return Let(LocalField(fields, "PreHealth"), Health(b));
}

Code HarrowHitAnimName(Builder& b, const Fields& fields, const DiscCode&) {
  const Code name = LocalField(fields, "HitAnimName");
  const Code momentum = LocalField(fields, "Momentum");
  const Code damage_type = LocalField(fields, "DamageType");
  const Code is_korv = IsA(b, kKorvHarrow);
  // Health lost since NoteHarrowHealth ran: 500 before and 380 now gives 120. Only the branch for
  // the Korv class passes it on; other harrows choose the animation from momentum and damage type
  // alone.
  const Code taken = Native(SUBTRACT_INT_INT, {LocalField(fields, "PreHealth"), Health(b)});
  const Code by_damage = Call(b.NameIndex("GetHitAnimName_Damage"), {momentum, damage_type, taken});
  const Code plain = Call(b.NameIndex("GetHitAnimName"), {momentum, damage_type});
  return {JumpIfNot("other", is_korv), Let(name, by_damage), Jump("done"), Label("other"), Let(name, plain), Label("done")};
}

// Other harrow classes jump straight to the label and play nothing here.
Code KorvHarrowHitReaction(Builder& b, const Fields&, const DiscCode&) {
  const Code is_korv = IsA(b, kKorvHarrow);
  return {JumpIfNot("skip", is_korv), Call(b.NameIndex("PlayHitReactionAnimation"), {}), Label("skip")};
}

// The field is cleared last because hiding and detaching both read the mesh through it. A second
// run then finds none and does nothing.
Code RemoveWaypadMesh(Builder& b, const Fields&, const DiscCode&) {
  const Code mesh = InstanceOf(b, "DunGame.Vehicle_Harrow_Base.WaypadMesh");
  return {
      JumpIfNot("skip", NotNone(mesh)),
      Context(mesh, CallFinal(b.Ref("Engine.PrimitiveComponent.SetHidden"), {TrueConst()}), 0, false),
      CallFinal(b.Ref("Engine.Actor.DetachComponent"), {mesh}),
      Let(mesh, NoObject()),
      Label("skip"),
  };
}

// The rate falls as LandingTime grows: a play rate of 1 and a landing time of 3.8 give 1.9 / 3.8 =
// 0.5.
Code HarrowLandingRate(Builder& b, const Fields& fields, const DiscCode&) {
  const Code rate = Native(MULTIPLY_FLOAT_FLOAT,
                           {InstanceOf(b, "DunGame.Vehicle_Harrow_Base.FlightPathPlayRate"), FloatConst(1.9f)});
  return Let(LocalField(fields, "DesiredRate"),
             Native(DIVIDE_FLOAT_FLOAT, {rate, InstanceOf(b, "DunGame.Vehicle_Harrow_Base.LandingTime")}));
}

Code ResetTakeOffTime(Builder& b, const Fields&, const DiscCode&) {
  return Let(InstanceOf(b, "DunGame.Vehicle_Harrow_Base.TakeOffTargetInterpTime"), FloatConst(0.0f));
}

// Rebuilds the conditional jump of statement 27 with one more test, keeping its label so that a
// failed test goes where it went before. When a harrow was hit, it must also agree that the cursor
// turns red; with no harrow, the old condition decides alone. The build throws if statement 27 is
// not a conditional jump.
Code HarrowCursor(Builder& b, const Fields& fields, const DiscCode& script) {
  const auto [label, condition] = script.Condition(27);
  const Code harrow = LocalField(fields, "HitHarrow");
  const Code hit = StructMember(b.Ref("Engine.Actor.ImpactInfo.HitInfo"), b.Ref("Engine.Actor.ImpactInfo"),
                                LocalField(fields, "Impact"), false);
  const std::int32_t trace = b.Ref("Engine.Actor.TraceHitInfo");
  const Code bone = StructMember(b.Ref("Engine.Actor.TraceHitInfo.BoneName"), trace, hit, false);
  const Code part = StructMember(b.Ref("Engine.Actor.TraceHitInfo.HitComponent"), trace, hit, false);
  const Code agrees =
      Context(harrow, Call(b.NameIndex("ShouldTurnCursorRedFor"), {Self(), LocalField(fields, "HitLoc"), bone, part}),
              b.Ref("DunGame.DunVehicle.ShouldTurnCursorRedFor.ReturnValue"), false);
  return JumpIfNot(label, AndAlso(condition, OrElse(IsNone(harrow), agrees)));
}

// --- The ravager ------------------------------------------------------------------

Code RavagerEvent(Builder& b, std::uint8_t index) {
  // Role is a byte, so both sides are widened to use the integer comparison. Without authority, no
  // event is triggered.
  const Code authority =
      Native(EQUAL_EQUAL_INT_INT, {ByteAsInt(InstanceOf(b, "Engine.Actor.Role")), ByteAsInt(ByteConst(kRoleAuthority))});
  return {
      JumpIfNot("skip", authority),
      Call(b.NameIndex("TriggerEventClass"), {ObjectConst(b.Ref("DunGame.SeqEvent_RavagerVulnerable")), Self(),
                                              IntConstByte(index), EmptyParm(), EmptyParm()}),
      Label("skip"),
  };
}

// The two wrappers differ only in the index passed on: 0 for vulnerable, 1 for invulnerable.
Code RavagerVulnerableEvent(Builder& b, const Fields&, const DiscCode&) { return RavagerEvent(b, 0); }
Code RavagerInvulnerableEvent(Builder& b, const Fields&, const DiscCode&) { return RavagerEvent(b, 1); }

// Stores the cast enemy in NB before the return reads it. An enemy of another class casts to none,
// so the result is false.
Code FireAtVulnerableRavager(Builder& b, const Fields& fields, const DiscCode&) {
  const Code ravager = LocalField(fields, "NB");
  const Code enemy = Member(b, InstanceOf(b, "Core.Object.Outer"), "Engine.Controller.Enemy");
  return {
      Let(ravager, Cast(b.Ref("DunGame.DunPawn_GrellRavagerNormalBase"), enemy)),
      Return(AndAlso(NotNone(ravager), BoolMember(b, ravager, "DunGame.DunPawn_GrellRavagerBase.bVulnerableToDamage"))),
  };
}

// Adds a test to the conditional jump of statement 0: a passive mood now takes the same exit as a
// failed condition.
Code MoveToRavagerUnlessPassive(Builder& b, const Fields&, const DiscCode& script) {
  const auto [label, condition] = script.Condition(0);
  const Code mood = ByteAsInt(Member(b, InstanceOf(b, "Core.Object.Outer"), "DunGame.DunAI.CombatMood"));
  return JumpIfNot(label, AndAlso(condition, Native(NOT_EQUAL_INT_INT, {mood, ByteAsInt(ByteConst(kCombatMoodPassive))})));
}

}  // namespace tolva::dlc
