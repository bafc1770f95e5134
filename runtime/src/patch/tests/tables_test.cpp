#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addon_game.h"
#include "dlc/characters.h"
#include "patch/builder.h"
#include "patch/expressions.h"
#include "patch/fixes.h"

namespace tolva::dlc {
namespace {

using ::testing::ElementsAre;
using namespace bytecode;

// Reduces the shapes to their names in table order, so one ElementsAre checks both which functions
// exist and their order.
std::vector<std::string> Names(const std::vector<FunctionShape>& fs) {
  std::vector<std::string> out;
  for (const FunctionShape& f : fs) out.push_back(f.name);
  return out;
}

// Gives "name=value", so a tag with an empty value ends in "=", as SceneTipOpenTimeAmount does
// below.
std::vector<std::string> Names(const std::vector<DefaultTag>& tags) {
  std::vector<std::string> out;
  for (const DefaultTag& t : tags) out.push_back(t.name + "=" + t.value);
  return out;
}

// A name that is not in the tables throws, which fails the calling test with the name in the
// message instead of handing back an empty shape.
const ClassShape& ClassNamed(const std::string& name) {
  for (const ClassShape& c : AshenVeilTables().classes)
    if (c.name == name) return c;
  throw std::runtime_error("no class " + name);
}

TEST(AddOnTables, HoldEveryRowInOrder) {
  const Tables& t = AshenVeilTables();
  // Asserted, not just expected: the rows read by index below, up to 15, exist only if the count
  // holds.
  ASSERT_EQ(t.classes.size(), 18u);
  EXPECT_EQ(t.classes.front().name, "DSM_GrapplingHook_DynamicClimbDrop");
  EXPECT_EQ(t.classes[8].name, "DunTutorialFTE_EliteClangerShield");
  EXPECT_EQ(t.classes.back().name, "DunDLCCampaignActData");
  // Comparing two bools checks both directions: the named class must be late, and every other
  // class must not be. The streamed name tells which row failed.
  for (const ClassShape& c : t.classes) EXPECT_EQ(c.late, c.name == "AICmd_Base_CoverAI_vsKorv") << c.name;
  EXPECT_EQ(t.members.size(), 5u);
  EXPECT_EQ(t.functions.size(), 7u);
  EXPECT_EQ(t.enums.size(), 4u);
  EXPECT_EQ(t.states.size(), 1u);
  EXPECT_EQ(t.default_edits.size(), 2u);
  ASSERT_EQ(t.scripts.size(), 34u);
  EXPECT_TRUE(t.engine_members.empty());
  EXPECT_TRUE(t.engine_scripts.empty());
  EXPECT_EQ(t.enums[2].added, AddedOrvaneCharacters());
  EXPECT_EQ(t.enums[3].added, AddedGrellCharacters());
  // The tutorial enum values go in the order of the tutorial classes.
  std::vector<std::string> tutorials;
  // Rows 8 to 15 are the eight tutorial classes; the first array of the first default edit must
  // list them with the package prefix, in this same order.
  for (std::size_t k = 8; k < 16; ++k) tutorials.push_back("DunGame." + t.classes[k].name);
  EXPECT_EQ(t.default_edits[0].arrays[0].second, tutorials);
  EXPECT_EQ(t.members[2].second.inner.at(0).name, "");
  EXPECT_EQ(t.classes[3].properties[0].extra, std::vector<std::string>{"DunGame.Turret_SatelliteLNCBase"});
}

TEST(AddOnTables, TutorialsGetTheirFunctionsAndDefaults) {
  const ClassShape& waypad = ClassNamed("DunTutorial_Waypad");
  EXPECT_TRUE(waypad.functions.empty());
  EXPECT_THAT(Names(waypad.defaults), ElementsAre("LocalizedBodyText=TUT_WAYPAD_BODY", "LocalizedTitleText=TUT_WAYPAD_TITLE",
                                                  "TutorialType=DUNTUT_Waypad"));
  const ClassShape& finger = ClassNamed("DunTutorialWeap_SkitterFinger");
  EXPECT_THAT(Names(finger.functions),
              ElementsAre("OnTutorialStart", "OnTutorialSceneOpened", "OnTutorialCompleted", "TutorialActivated"));
  EXPECT_EQ(finger.functions[0].like, "DunTutorial_Base.OnTutorialCompleted");
  const FunctionShape& activated = finger.functions[3];
  EXPECT_EQ(activated.body.kind, Body::kCopyEdit);
  // The body is a copy of 13 statements with a single edit, keyed 9. The size is asserted before
  // begin() is dereferenced, which would be undefined on an empty map.
  EXPECT_EQ(activated.body.statements, 13u);
  ASSERT_EQ(activated.body.edits.size(), 1u);
  EXPECT_EQ(activated.body.edits.begin()->first, 9u);
  EXPECT_EQ(activated.body.edits.begin()->second.kind, EditShape::kReplace);
  EXPECT_THAT(Names(ClassNamed("DunTutorialWeap_EliteVarnShotgun").functions),
              ElementsAre("OnTutorialStart", "OnTutorialSceneOpened", "OnTutorialCompleted"));
  EXPECT_THAT(Names(ClassNamed("DunTutorialFTE_EliteClangerShield").defaults),
              ElementsAre("EventDelegateType=eDED_EliteClangerShield", "SceneTipOpenTimeAmount=", "LocalizedBodyText=TUT_ELITECLANGERSHIELD_BODY",
                          "LocalizedTitleText=TUT_ELITECLANGERSHIELD_TITLE", "TutorialType=DUNTUT_EliteClangerShield"));
  const ClassShape& thrumm = ClassNamed("AICmd_Thrumm_Action_AttackScriptedTargets");
  // The second and third functions are both modelled on AICommand.Popped and name no separate
  // source for their parameters.
  for (std::size_t k : {1u, 2u}) {
    EXPECT_EQ(thrumm.functions[k].like, "AICommand.Popped");
    EXPECT_EQ(thrumm.functions[k].params_from, "");
  }
}

TEST(AddOnTables, ScriptRowsNameTheirStatements) {
  const std::vector<ScriptShape>& s = AshenVeilTables().scripts;
  EXPECT_TRUE(s[0].script);
  EXPECT_EQ(s[3].path, "DunSpawner_EmergenceHoleBase.Deactivated");
  EXPECT_EQ(s[3].edits.at(2).kind, EditShape::kSwap);
  // The swap puts one single-byte token in place of another, so the true constant becomes false
  // and the length stays the same.
  EXPECT_EQ(s[3].edits.at(2).old_bytes, Bytes{EX_TRUE});
  EXPECT_EQ(s[3].edits.at(2).new_bytes, Bytes{EX_FALSE});
  EXPECT_EQ(s[3].edits.at(3).kind, EditShape::kBefore);
  // Three neighbouring rows share the same one-byte swap, which raises the byte by one.
  for (std::size_t k : {25u, 26u, 27u}) {
    EXPECT_EQ(s[k].edits.at(1).old_bytes, Bytes{0x23});
    EXPECT_EQ(s[k].edits.at(1).new_bytes, Bytes{0x24});
  }
  EXPECT_EQ(s[31].locals.at(0).name, "I");
  EXPECT_EQ(s[32].locals.at(0).name, "I");
  EXPECT_TRUE(s[33].locals.empty());
  EXPECT_EQ(s[29].locals.at(0).extra, std::vector<std::string>{"DunGame.DunPawn.BodyStance"});
}

// The fixes, made against the stand-in game, which has every name they use.
class FixesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so names, classes and members that one test
  // adds to the Builder do not reach the next.
  FixesTest()
      : pkg_(testing::StandInGame().Script()), engine_(testing::StandInGame().Engine()), b_(pkg_, engine_, "DunGame") {}
  // Comparing assembled bytes leaves label and local names out of the comparison; only what they
  // resolve to counts.
  Bytes A(const Code& c) { return Assemble(c).bytes; }
  Code I(const std::string& path) { return Instance(b_.Ref(path)); }
  Package pkg_;
  Package engine_;
  // Declared after the two packages because members are initialised in declaration order and the
  // Builder is constructed from both.
  Builder b_;
};

TEST_F(FixesTest, TutorialCompletedAddsAnIntConvertedWhenItRuns) {
  // The clock is reached link by link, each member read through the one before it: TutorialMgr,
  // its Outer, that actor's WorldInfo, then TimeSeconds.
  const Code time = Member(b_, Member(b_, Member(b_, I("DunGame.DunTutorial_Base.TutorialMgr"), "Core.Object.Outer"),
                                      "Engine.Actor.WorldInfo"),
                           "Engine.WorldInfo.TimeSeconds");
  // The first assignment must hold an int constant inside a cast. A plain float of 100000 has the
  // same value but assembles to other bytes, and that form is expected only for
  // ElapsedTimeToRepeatScene.
  EXPECT_EQ(A(TutorialCompleted(b_, {})),
            A({Let(I("DunGame.DunTutorial_Base.NextTimeForSceneOpen"),
                   Native(ADD_FLOAT_FLOAT, {time, PrimitiveCast(INT_TO_FLOAT, IntConst(100000))})),
               Let(I("DunGame.DunTutorial_Base.ElapsedTimeToRepeatScene"), FloatConst(100000.0f)),
               LetBool(BoolVariable(I("DunGame.DunTutorial_Base.bWaitForFirstTimeLapse")), TrueConst()), Return(),
               End()}));
  EXPECT_EQ(A(TutorialStart(b_, {})), A({Let(I("DunGame.DunTutorial_Base.NextTimeForSceneOpen"), time), Return(), End()}));
}

TEST_F(FixesTest, TheActFilterCountsWithTheLocalItIsGiven) {
  // Both maps give the counter index 1 under different names. The two variants therefore assemble
  // alike, while the one that looks up "I" throws when only "Idx" is there.
  const Fields with_i{{"I", 1}, {"ActProviders", 2}, {"ActData", 3}};
  const Fields with_idx{{"Idx", 1}, {"ActProviders", 2}, {"ActData", 3}};
  EXPECT_EQ(A(MainCampaignActs(b_, with_i, DiscCode(Bytes{}))), A(MainCampaignActsIdx(b_, with_idx, DiscCode(Bytes{}))));
  EXPECT_THROW(MainCampaignActs(b_, with_idx, DiscCode(Bytes{})), FormatError);
}

TEST_F(FixesTest, RavagerEventsDifferOnlyByTheirIndex) {
  b_.NewClass(ClassNamed("SeqEvent_RavagerVulnerable"));
  Bytes vulnerable = A(RavagerVulnerableEvent(b_, {}, DiscCode(Bytes{})));
  const Bytes invulnerable = A(RavagerInvulnerableEvent(b_, {}, DiscCode(Bytes{})));
  // Equal sizes are asserted first because the loop indexes both arrays by the length of one.
  ASSERT_EQ(vulnerable.size(), invulnerable.size());
  std::size_t differ = 0;
  // Each comparison adds 0 or 1, so the sum is the number of differing bytes.
  for (std::size_t k = 0; k < vulnerable.size(); ++k) differ += vulnerable[k] != invulnerable[k];
  EXPECT_EQ(differ, 1u);
}

TEST_F(FixesTest, ConditionEditsKeepTheCompiledJumpAndCondition) {
  // Statement 0 jumps to statement 2 when the condition is false.
  const DiscCode disc(A({JumpIfNot("x", Native(NOT_PRE_BOOL, {TrueConst()})), Stop(), Label("x"), End()}));
  const Code mood = ByteAsInt(Member(b_, I("Core.Object.Outer"), "DunGame.DunAI.CombatMood"));
  const Code got = MoveToRavagerUnlessPassive(b_, {}, disc);
  // The original condition stays as the left operand and the mood test is joined to it, so the
  // jump is taken when either is false. The target remains statement 2.
  const Code want = JumpIfNot(disc.LabelOf(2), AndAlso(Native(NOT_PRE_BOOL, {TrueConst()}),
                                                       Native(NOT_EQUAL_INT_INT, {mood, ByteAsInt(ByteConst(2))})));
  // The fragment jumps to a label it does not contain, so the label is appended to both sides to
  // give the jump a target when assembled.
  EXPECT_EQ(A({got, Label(disc.LabelOf(2))}), A({want, Label(disc.LabelOf(2))}));
}

TEST_F(FixesTest, DropAfterWallHasAResultOnlyWhenTheGameHasOne) {
  // The member row goes in before the flag's path is looked up in the same class.
  b_.Member("DSM_GrapplingHook_DynamicClimb", AshenVeilTables().members[4].second);
  // Find gives 0 for a missing path. The expected call then carries 0 as its result, so the test
  // holds whether or not the package has the return value.
  const bool has = pkg_.Find("DunPawn.DoSpecialMove.ReturnValue") != 0;
  const Code flag = BoolVariable(I("DunGame.DSM_GrapplingHook_DynamicClimb.bMantleOverWall"));
  const Code call = Call(b_.NameIndex("DoSpecialMove"), {ByteConst(159), TrueConst(), EmptyParm(), EmptyParm(), EmptyParm()});
  const std::int32_t result = has ? b_.Ref("DunGame.DunPawn.DoSpecialMove.ReturnValue") : 0;
  EXPECT_EQ(A(DropAfterWall(b_, {}, DiscCode(Bytes{}))),
            A({JumpIfNot("skip", flag), Context(I("DunGame.DunSpecialMove.PawnOwner"), call, result, false), Label("skip")}));
}

TEST_F(FixesTest, NamesNewToTheGameAreAddedInTheOrderTheCodeUsesThem) {
  // Taken before the fix is built, so names already in the patch are left out of the comparison.
  const std::size_t before = b_.patch().names.size();
  ThrummAttackTruck(b_);
  const std::vector<std::string>& names = b_.patch().names;
  std::vector<std::string> added(names.begin() + static_cast<std::ptrdiff_t>(before), names.end());
  // The game names SelectScriptedTarget already: its function is there.
  EXPECT_THAT(added, ElementsAre("SetScriptedFireTarget", "FireRockets", "PopCommand"));
}

}  // namespace
}  // namespace tolva::dlc
