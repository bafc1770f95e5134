/*
 * Builds the scripts and edits that let an emergence hole be sealed, place spawned enemies by the
 * spawner's scale and switch a finished spawner off. The small helpers at the top build member and
 * local expressions, and the public makers combine them into whole scripts or single edits. For
 * switching off, CheckSpawningLater arms a timer that calls CheckFinishedSpawning, which in turn
 * arms Deactivated, where StopCheckingSpawning clears the first timer. The functions are joined by
 * name strings, so a renamed function must be renamed in the timers and calls too.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

// Ends in a dot so that a member name can be appended directly.
constexpr const char* kHole = "DunGame.DunSpawner_EmergenceHoleBase.";

// Action.InputLinks[n].bHasImpulse
Code InputFired(Builder& b, const Fields& fields, const Code& n) {
  const std::int32_t links = b.Ref("Engine.SequenceOp.InputLinks");
  const Code array = Context(LocalField(fields, "Action"), Instance(links), links, false);
  return BoolVariable(StructMember(b.Ref("Engine.SequenceOp.SeqOpInputLink.bHasImpulse"),
                                   b.Ref("Engine.SequenceOp.SeqOpInputLink"), ArrayElement(n, array), false));
}

// SpawnSlots[out_SpawnSlotIdx].LocationOffset.<c>
Code SlotOffset(Builder& b, const Fields& fields, const std::string& c) {
  // An out parameter is read through LocalOut, unlike the plain locals, which go through
  // LocalField.
  const Code slot = ArrayElement(LocalOut(Field(fields, "out_SpawnSlotIdx")), InstanceOf(b, "DunGame.DunSpawner.SpawnSlots"));
  const Code offset = StructMember(b.Ref("DunGame.DunSpawner.SpawnerSlot.LocationOffset"),
                                   b.Ref("DunGame.DunSpawner.SpawnerSlot"), slot, false);
  return StructMember(b.Ref("Core.Object.Vector." + c), b.Ref("Core.Object.Vector"), offset, false);
}

Code OffsetOf(Builder& b, const Fields& fields, const std::string& c) {
  // The last argument is true because this expression is the target of a Let as well as a value;
  // SlotOffset is just read and passes false.
  return StructMember(b.Ref("Core.Object.Vector." + c), b.Ref("Core.Object.Vector"), LocalField(fields, "Offset"), true);
}

// Bool locals are read and written through BoolVariable, as everywhere else.
Code BoolLocal(const Fields& fields, const std::string& name) { return BoolVariable(LocalField(fields, name)); }

Code Timer(Builder& b, float seconds, const char* function) {
  // FalseConst makes the timer fire once, and the empty last argument leaves the target as the
  // actor itself.
  return NativeExt(SET_TIMER, {FloatConst(seconds), FalseConst(), NameConst(b.NameIndex(function)), EmptyParm()});
}

}  // namespace

// The inputs are tried in the order open, close, seal and the first that fired wins: with 0 and 2
// both set, the hole opens and the seal input is ignored.
Code OpenEmergenceHole(Builder& b, const Fields& fields) {
  return {
      JumpIfNot("close", InputFired(b, fields, IntZero())),
      Call(b.NameIndex("HandleOpeningEmergenceHole"), {}),
      Jump("end"),
      Label("close"),
      JumpIfNot("seal", InputFired(b, fields, IntConstByte(1))),
      Call(b.NameIndex("HandleClosingEmergenceHole"), {}),
      Jump("end"),
      Label("seal"),
      JumpIfNot("end", InputFired(b, fields, IntConstByte(2))),
      Call(b.NameIndex("HandleSealingEmergenceHole"), {}),
      Label("end"),
      Return(),
      End(),
  };
}

Code SealEmergenceHole(Builder& b, const Fields&) {
  const std::string hole = kHole;
  // A hole whose LastHoleStatus is 0 is first opened at once and given status 3. Control then
  // falls through to the close label, so CloseHole(true) runs in both cases.
  return {
      JumpIfNot("close", Native(EQUAL_EQUAL_INT_INT, {ByteAsInt(InstanceOf(b, hole + "LastHoleStatus")), ByteAsInt(ByteConst(0))})),
      Call(b.NameIndex("OpenHoleImmediately"), {}),
      Let(InstanceOf(b, hole + "HoleStatus"), ByteConst(3)),
      Label("close"),
      CallFinal(b.Ref(hole + "CloseHole"), {TrueConst()}),
      Return(),
      End(),
  };
}

// Assumes that all factories are done and clears bLastSpawn at each one that is not. With
// bAllSpawned true, false, true the flag drops at index 1 and stays false, so nothing is switched
// off. With no factories the loop is skipped, the flag stays true and the spawner is switched off.
Code CheckFinishedSpawning(Builder& b, const Fields& fields) {
  const Code last = BoolLocal(fields, "bLastSpawn");
  const Code idx = LocalField(fields, "FactoryIdx");
  const Code factories = InstanceOf(b, "DunGame.DunSpawner.Factories");
  return {
      LetBool(last, TrueConst()),
      Let(idx, IntZero()),
      Label("loop"),
      JumpIfNot("done", Native(LESS_INT_INT, {idx, ArrayLength(factories)})),
      JumpIfNot("next", Not(BoolMember(b, ArrayElement(idx, factories), "DunGame.SeqAct_AIFactory.bAllSpawned"))),
      LetBool(last, FalseConst()),
      Label("next"),
      Native(ADD_ADD_PRE_INT, {idx}),
      Jump("loop"),
      Label("done"),
      JumpIfNot("end", last),
      LetBool(BoolVariable(InstanceOf(b, "DunGame.DunSpawner.bActive")), FalseConst()),
      Timer(b, 2.0f, "Deactivated"),
      Label("end"),
      Return(),
      End(),
  };
}

Code SpawnSlotScaled(Builder& b, const Fields& fields, const DiscCode&) {
  const Code result = BoolLocal(fields, "Result");
  const Code scale = InstanceOf(b, "Engine.Actor.DrawScale");
  const Code location = LocalOut(Field(fields, "out_SpawnLocation"));
  // GetSpawnSlot runs first because it sets the slot index that SlotOffset reads. X and Y are
  // scaled but Z is not: at DrawScale 2 an offset of (10, 20, 5) becomes (20, 40, 5), which is
  // then turned by the actor's rotation and added to its location. When no slot is found the
  // location stays as GetSpawnSlot left it. Both paths return here, so the statements after the
  // replaced one are not reached.
  return {
      LetBool(result, CallFinal(b.Ref("DunGame.DunSpawner.GetSpawnSlot"),
                                {LocalOut(Field(fields, "out_SpawnSlotIdx")), location,
                                 LocalOut(Field(fields, "out_SpawnRotation"))})),
      JumpIfNot("done", result),
      Let(OffsetOf(b, fields, "X"), Native(MULTIPLY_FLOAT_FLOAT, {SlotOffset(b, fields, "X"), scale})),
      Let(OffsetOf(b, fields, "Y"), Native(MULTIPLY_FLOAT_FLOAT, {SlotOffset(b, fields, "Y"), scale})),
      Let(OffsetOf(b, fields, "Z"), SlotOffset(b, fields, "Z")),
      Let(location, Native(ADD_VECTOR_VECTOR, {InstanceOf(b, "Engine.Actor.Location"),
                                               NativeExt(ROTATE_VECTOR, {LocalField(fields, "Offset"),
                                                                         InstanceOf(b, "Engine.Actor.Rotation")})})),
      Label("done"),
      Return(result),
  };
}

Code CheckSpawningLater(Builder& b, const Fields&, const DiscCode&) {
  // Setting a timer again for the same function restarts it, so a spawn within the five seconds
  // puts the check off.
  return {
      JumpIfNot("skip", BoolVariable(InstanceOf(b, "DunGame.DunSpawner.bAutoDeActivate"))),
      Timer(b, 5.0f, "CheckFinishedSpawning"),
      Label("skip"),
  };
}

Code StopCheckingSpawning(Builder& b, const Fields&, const DiscCode&) {
  // The name must equal the one CheckSpawningLater passes, since a timer is found by its function
  // name.
  return CallFinal(b.Ref("Engine.Actor.ClearTimer"), {NameConst(b.NameIndex("CheckFinishedSpawning")), EmptyParm()});
}

}  // namespace tolva::dlc
