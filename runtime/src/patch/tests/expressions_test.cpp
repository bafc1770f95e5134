/*
 * Pins down the exact bytecode the expression helpers emit, by assembling each result with Of and
 * comparing it with bytes written out by hand. The fixture builds the small game package and a
 * Builder over it, for the helpers that look up members or add names. The short-circuit tests need
 * no package.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game_fixture.h"
#include "patch/expressions.h"

namespace tolva::dlc {
namespace {

using namespace bytecode;

Bytes Of(const Code& c) { return Assemble(c).bytes; }

class ExpressionsTest : public ::testing::Test {
 protected:
  testing::Game game_;
  Package pkg_{game_.Build()};
  Builder b_{pkg_, pkg_, "DunGame"};
};

TEST_F(ExpressionsTest, MemberAndBoolMemberDifferOnlyByTheBoolWrapping) {
  const std::int32_t h = game_.health;
  // The 5 is the size of the member expression, one token byte plus a four-byte reference. The
  // bool wrapper below adds a token, so its size is 6.
  EXPECT_EQ(Of(Member(b_, Self(), "DunGame.DunPawn.Health")),
            (Bytes{EX_CONTEXT, EX_SELF, 0, 5, 0, 0, 0, static_cast<std::uint8_t>(h), 0,
                   EX_INSTANCE_VARIABLE, 0, 0, 0, static_cast<std::uint8_t>(h)}));
  EXPECT_EQ(Of(BoolMember(b_, Self(), "DunGame.DunPawn.Health")),
            (Bytes{EX_CONTEXT, EX_SELF, 0, 6, 0, 0, 0, static_cast<std::uint8_t>(h), 0, EX_BOOL_VARIABLE,
                   EX_INSTANCE_VARIABLE, 0, 0, 0, static_cast<std::uint8_t>(h)}));
  try {
    Member(b_, Self(), "DunGame.DunPawn.Gone");
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.what, "DunGame.DunPawn.Gone is not in DunGame");
  }
}

TEST_F(ExpressionsTest, NoneTestsPutNoObjectSecond) {
  EXPECT_EQ(Of(NotNone(Self())), (Bytes{NOT_EQUAL_OBJECT_OBJECT, EX_SELF, EX_NO_OBJECT, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(IsNone(Self())), (Bytes{EQUAL_EQUAL_OBJECT_OBJECT, EX_SELF, EX_NO_OBJECT, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(Not(TrueConst())), (Bytes{NOT_PRE_BOOL, EX_TRUE, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(ByteAsInt(ByteConst(2))), (Bytes{EX_PRIMITIVE_CAST, BYTE_TO_INT, EX_BYTE_CONST, 2}));
}

TEST_F(ExpressionsTest, IsANamesTheClassThroughThePatchNames) {
  // Read before IsA runs: a name the package lacks is numbered after the package's own names, so
  // it gets index n.
  const std::int32_t n = static_cast<std::int32_t>(pkg_.names().size());
  EXPECT_EQ(Of(IsA(b_, "Vehicle_HarrowGeneralKorv")),
            (Bytes{IS_A, EX_NAME_CONST, 0, 0, 0, static_cast<std::uint8_t>(n), 0, 0, 0, 0, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(b_.patch().names.back(), "Vehicle_HarrowGeneralKorv");
}

TEST(ShortCircuit, SkipsTheRightSideBySize) {
  // The skip covers the right operand and the end marker: 1 + 1 = 2 here, and 5 + 1 = 6 for the
  // int constant below.
  EXPECT_EQ(Of(AndAlso(TrueConst(), FalseConst())),
            (Bytes{NATIVE_AND_AND, EX_TRUE, EX_SKIP, 0, 2, EX_FALSE, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(OrElse(FalseConst(), IntConst(1))),
            (Bytes{NATIVE_OR_OR, EX_FALSE, EX_SKIP, 0, 6, EX_INT_CONST, 0, 0, 0, 1, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(NativeExt(ROTATE_VECTOR, {Self()})), (Bytes{0x61, 0x14, EX_SELF, EX_END_FUNCTION_PARMS}));
  EXPECT_EQ(Of(CallFinal(-2, {EmptyParm()})),
            (Bytes{EX_FINAL_FUNCTION, 0xFF, 0xFF, 0xFF, 0xFE, EX_EMPTY_PARM_VALUE, EX_END_FUNCTION_PARMS}));
}

}  // namespace
}  // namespace tolva::dlc
