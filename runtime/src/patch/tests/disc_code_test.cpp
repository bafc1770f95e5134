#include <gtest/gtest.h>

#include <stdexcept>

#include "game_fixture.h"
#include "patch/bytecode.h"
#include "patch/expressions.h"

namespace tolva::dlc::bytecode {
namespace {

// Object numbers of the script below, as the fixture package gives them.
struct Refs {
  std::int32_t local = 0, instance = 0, cls = 0, function = 0, member = 0, owner = 0;
};

// Every statement and expression the script builder makes, one or more times.
Code EveryOperation(const Refs& r) {
  return {
      Let(Local(r.local), IntConst(-7)),
      Let(Local(r.local), IntConstByte(3)),
      Let(Local(r.local), IntZero()),
      Let(Instance(0x27), ByteConst(0x27)),
      Let(Local(r.local), FloatConst(1.5f)),
      Let(Local(r.local), NameConst(4)),
      Let(Local(r.local), ObjectConst(r.cls)),
      Let(Local(r.local), RotatorConst(1, -2, 3)),
      LetBool(BoolVariable(Local(r.local)), AndAlso(TrueConst(), OrElse(FalseConst(), Not(TrueConst())))),
      Let(Local(r.local), NoObject()),
      Let(Local(r.local), Self()),
      Label("loop"),
      Context(Self(), CallFinal(r.function, {EmptyParm(), LocalOut(r.local)}), r.member, false),
      Let(StructMember(r.member, r.owner, Local(r.local), true), ArrayLength(Instance(r.instance))),
      Let(ArrayElement(IntZero(), Instance(r.instance)), Cast(r.cls, Local(r.local))),
      Let(Local(r.local), PrimitiveCast(BYTE_TO_INT, ByteConst(2))),
      Let(Local(r.local), New(r.cls)),
      JumpIfNot("out", Native(EQUAL_EQUAL_INT_INT, {Local(r.local), IntZero()})),
      NativeExt(SET_TIMER, {FloatConst(2.0f), FalseConst(), NameConst(5)}),
      Call(6, {ObjectConst(0x27), EmptyParm()}),
      ArrayRemove(Instance(r.instance), IntZero(), IntConstByte(1)),
      Jump("loop"),
      Label("out"),
      Return(IntZero()),
      ReturnNothing(r.member),
      Return(),
      Stop(),
      End(),
  };
}
constexpr std::size_t kStatements = 25;

class DiscCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = {game_.temp, game_.health, game_.pawn, game_.fire, game_.stance_array, game_.body_stance};
    script_ = Assemble(EveryOperation(r_)).bytes;
    // The script goes into a package as a function, and is read out of it.
    const std::int32_t fn =
        game_.b.Export(game_.function, game_.pawn, "Everything",
                       testing::StructData(game_.none, 0, script_, {0, 0, 0, 0, 0, 0, 0}));
    const ue3::Package pkg(game_.Build());
    const Bytes data = pkg.Data(fn);
    on_disc_.assign(data.begin() + 32, data.begin() + 32 + LoadI32(data, 28));
  }
  static std::int32_t LoadI32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
                                     std::uint32_t{b[at + 2]} << 8 | b[at + 3]);
  }

  testing::Game game_;
  Refs r_;
  Bytes script_;
  Bytes on_disc_;
};

TEST_F(DiscCodeTest, ReadsEveryOperationAndWritesItBackUnchanged) {
  ASSERT_EQ(on_disc_, script_);
  const DiscCode disc(on_disc_);
  EXPECT_EQ(disc.size(), kStatements);
  const Assembled again = Assemble(disc.Edited({}));
  EXPECT_EQ(again.bytes, on_disc_);
  EXPECT_EQ(again.memory_size, on_disc_.size());
  // Each statement alone is the bytes the builder made for it.
  EXPECT_EQ(Assemble(disc.Statement(0)).bytes, Assemble(Let(Local(r_.local), IntConst(-7))).bytes);
  EXPECT_EQ(Assemble(disc.Statement(24)).bytes, Assemble(Stop()).bytes);
}

TEST_F(DiscCodeTest, JumpsBecomeLabelsOfTheStatementsTheyReach) {
  const DiscCode disc(on_disc_);
  const auto [target, condition] = disc.Condition(16);
  EXPECT_EQ(target, disc.LabelOf(21));
  EXPECT_EQ(Assemble(condition).bytes,
            Assemble(Native(EQUAL_EQUAL_INT_INT, {Local(r_.local), IntZero()})).bytes);
  EXPECT_EQ(disc.Statement(20).parts().back().label, disc.LabelOf(11));
  EXPECT_EQ(disc.LabelOf(kStatements), "disc@end");
  EXPECT_THROW(disc.Condition(0), std::runtime_error);
  EXPECT_THROW(disc.LabelOf(kStatements + 1), std::runtime_error);
}

TEST_F(DiscCodeTest, EachEditKindReadsBackInPlace) {
  const DiscCode disc(on_disc_);
  std::map<std::uint64_t, DiscCode::Edit> edits;
  // Two edits with a label of the same name, and a jump into the old code.
  edits[1] = {DiscCode::Edit::kBefore,
              {JumpIfNot("skip", TrueConst()), Jump(disc.LabelOf(24)), Label("skip")}};
  edits[2] = {DiscCode::Edit::kReplace, {JumpIfNot("skip", FalseConst()), Label("skip"), Stop()}};
  // The byte 0x27 is a ref's low byte and a byte constant: only the token changes.
  edits[3] = {DiscCode::Edit::kSwap, {}, {0x27}, {0x28}};
  edits[18] = {DiscCode::Edit::kSwap, {}, {EX_EMPTY_PARM_VALUE}, {EX_NOTHING}};
  const Bytes edited = Assemble(disc.Edited(edits)).bytes;

  const DiscCode back(edited);
  ASSERT_EQ(back.size(), kStatements + 3);
  EXPECT_EQ(Assemble(back.Statement(0)).bytes, Assemble(disc.Statement(0)).bytes);
  EXPECT_EQ(back.Condition(1).first, back.LabelOf(3));
  EXPECT_EQ(back.Statement(2).parts().back().label, back.LabelOf(27));
  EXPECT_EQ(Assemble(back.Statement(3)).bytes, Assemble(disc.Statement(1)).bytes);
  EXPECT_EQ(back.Condition(4).first, back.LabelOf(5));
  EXPECT_EQ(Assemble(back.Statement(5)).bytes, Assemble(Stop()).bytes);
  EXPECT_EQ(Assemble(back.Statement(6)).bytes,
            Assemble(Let(Instance(0x27), ByteConst(0x28))).bytes);
  EXPECT_EQ(Assemble(back.Statement(21)).bytes,
            Assemble(Call(6, {ObjectConst(0x27), Code::Raw({EX_NOTHING})})).bytes);
  // The old loop and exit jumps follow their statements to the new numbers.
  EXPECT_EQ(back.Condition(19).first, back.LabelOf(24));
  EXPECT_EQ(back.Statement(23).parts().back().label, back.LabelOf(14));
}

TEST_F(DiscCodeTest, RefusesEditsItCannotMake) {
  const DiscCode disc(on_disc_);
  const std::map<std::uint64_t, DiscCode::Edit> cases[] = {
      {{kStatements, {DiscCode::Edit::kBefore, Stop()}}},
      {{0, {DiscCode::Edit::kSwap, {}, {0x99}, {0x98}}}},
      {{0, {DiscCode::Edit::kSwap, {}, {EX_LET}, {EX_LET, EX_LET}}}},
      {{0, {DiscCode::Edit::kSwap, {}, {}, {}}}},
      // A run that starts inside an operand is not swapped.
      {{0, {DiscCode::Edit::kSwap, {}, {0xFF, 0xF9}, {0, 0}}}},
  };
  for (const auto& edits : cases) EXPECT_THROW(disc.Edited(edits), std::runtime_error);
}

TEST(DiscCode, RefusesUnreadableScripts) {
  const Bytes cases[] = {
      {0x0F, 0x00, 0, 0},                   // an operand cut short
      {0x0F, 0x00, 0, 0, 0, 1, 0x25},       // no end of script
      {0x06, 0x00, 0x01, 0x53},             // a jump into its own operand
      {0x5F, 0x53},                         // no such token
      {0x1F, 'a', 'b'},                     // a string without its zero
  };
  for (const Bytes& b : cases) EXPECT_THROW(DiscCode{b}, std::runtime_error);
  Bytes deep(400, EX_RETURN);
  deep.push_back(EX_NOTHING);
  deep.push_back(EX_END_OF_SCRIPT);
  EXPECT_THROW(DiscCode{deep}, std::runtime_error);
}

TEST(DiscCode, KeepsWhatFollowsTheEndAndReadsAnEmptyScript) {
  const Bytes state{EX_STOP, EX_END_OF_SCRIPT, 0, 0, 0, 7, 0xFF, 0xFF};
  const DiscCode disc(state);
  EXPECT_EQ(disc.size(), 1u);
  EXPECT_EQ(Assemble(disc.Edited({})).bytes, state);
  EXPECT_EQ(DiscCode(Bytes{}).size(), 0u);
  // A jump to the end token itself.
  const Bytes to_end{EX_JUMP, 0, 3, EX_END_OF_SCRIPT};
  EXPECT_EQ(DiscCode(to_end).Statement(0).parts().back().label, "disc@end");
}

TEST(Remap, ReplacesMarkedReferencesOnly) {
  // 5 also appears as an int constant and a name, which stay.
  const Code code{Let(Local(5), IntConst(5)), CallFinal(5, {NameConst(5), Instance(6)})};
  const Code remapped = Remap(code, {{5, 50}, {7, 70}});
  EXPECT_EQ(Assemble(remapped).bytes,
            Assemble(Code{Let(Local(50), IntConst(5)), CallFinal(50, {NameConst(5), Instance(6)})}).bytes);
  EXPECT_EQ(Assemble(Remap(DiscCode(Assemble(Code{code, End()}).bytes).Edited({}), {{5, 50}})).bytes,
            Assemble(Code{remapped, End()}).bytes);
}

}  // namespace
}  // namespace tolva::dlc::bytecode
