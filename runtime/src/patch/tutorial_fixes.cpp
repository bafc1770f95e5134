/*
 * Builds bytecode for the tutorial classes and their manager. Three functions return whole bodies
 * that end in Return and End, while the two that take a DiscCode return a single call to be placed
 * among existing statements. Start and completion share one clock expression, so both set the next
 * opening time on the same scale.
 */
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {

using namespace bytecode;

Code TutorialTime(Builder& b) {
  const Code manager = InstanceOf(b, "DunGame.DunTutorial_Base.TutorialMgr");
  const Code world = Member(b, Member(b, manager, "Core.Object.Outer"), "Engine.Actor.WorldInfo");
  return Member(b, world, "Engine.WorldInfo.TimeSeconds");
}

Code TutorialStart(Builder& b, const Fields&) {
  return {Let(InstanceOf(b, "DunGame.DunTutorial_Base.NextTimeForSceneOpen"), TutorialTime(b)),
          Return(), End()};
}

Code TutorialSceneOpened(Builder& b, const Fields&) {
  // The flag is cleared after the base call, so false is the value that stands when the function
  // returns.
  return {CallFinal(b.Ref("DunGame.DunTutorial_Base.OnTutorialSceneOpened"), {}),
          LetBool(BoolVariable(InstanceOf(b, "DunGame.DunTutorial_Base.bSceneHasBeenOpened")),
                  FalseConst()),
          Return(), End()};
}

Code TutorialCompleted(Builder& b, const Fields&) {
  // The added seconds stay an int converted when it runs, as the game wrote them.
  return {Let(InstanceOf(b, "DunGame.DunTutorial_Base.NextTimeForSceneOpen"),
              Native(ADD_FLOAT_FLOAT, {TutorialTime(b), PrimitiveCast(INT_TO_FLOAT, IntConst(100000))})),
          Let(InstanceOf(b, "DunGame.DunTutorial_Base.ElapsedTimeToRepeatScene"), FloatConst(100000.0f)),
          LetBool(BoolVariable(InstanceOf(b, "DunGame.DunTutorial_Base.bWaitForFirstTimeLapse")),
                  TrueConst()),
          Return(), End()};
}

Code TutorialActivatedAtOnce(Builder& b, const Fields&, const DiscCode&) {
  return Call(b.NameIndex("ResetUISceneOpenTimer"), {TrueConst()});
}

Code StartTutorialNotice(Builder& b, const Fields& fields, const DiscCode&) {
  // The element is picked by the caller's own local, so fields must hold TutIdx.
  const Code tutorial =
      ArrayElement(LocalField(fields, "TutIdx"), InstanceOf(b, "DunGame.DunTutorialManager.Tutorials"));
  return Context(tutorial, Call(b.NameIndex("OnTutorialStart"), {}), 0, false);
}

}  // namespace tolva::dlc
