/*
 * Feeds small hand-built scripts to the assembler and compares the result byte for byte, so a
 * change to token layout, operand width or label binding shows up here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "patch/bytecode.h"

namespace tolva::dlc::bytecode {
namespace {

TEST(Assemble, BindsLabelsToMemoryOffsets) {
  // A label emits no bytes: the condition fills offsets 0 to 3, return 4 and 5, so "skip" binds to
  // 6, where the jump then targets itself.
  const Code code{JumpIfNot("skip", TrueConst()), Return(), Label("skip"), Jump("skip"), End()};
  const Assembled a = Assemble(code);
  EXPECT_EQ(a.bytes, (Bytes{EX_JUMP_IF_NOT, 0, 6, EX_TRUE, EX_RETURN, EX_NOTHING, EX_JUMP, 0, 6,
                            EX_END_OF_SCRIPT}));
  EXPECT_EQ(a.memory_size, 10u);
}

TEST(Assemble, RefusesBrokenLabels) {
  // An unbound target and a label bound twice both throw.
  EXPECT_THROW(Assemble(Code{Jump("nowhere")}), std::runtime_error);
  EXPECT_THROW(Assemble(Code{Label("a"), Label("a")}), std::runtime_error);
}

TEST(Constants, EncodeBigEndian) {
  struct Case {
    Code code;
    Bytes want;
  };
  const Case cases[] = {
      {IntConst(-2), {EX_INT_CONST, 0xFF, 0xFF, 0xFF, 0xFE}},
      {FloatConst(-1.0f), {EX_FLOAT_CONST, 0xBF, 0x80, 0, 0}},
      {NameConst(5), {EX_NAME_CONST, 0, 0, 0, 5, 0, 0, 0, 0}},
      {ObjectConst(-3), {EX_OBJECT_CONST, 0xFF, 0xFF, 0xFF, 0xFD}},
      {ByteConst(159), {EX_BYTE_CONST, 159}},
      {Native(129, {TrueConst()}), {129, EX_TRUE, EX_END_FUNCTION_PARMS}},
      {Code{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Assemble(c.code).bytes, c.want);
}

TEST(AssembleState, AppendsTheLabelTable) {
  // The two stops fill offsets 0 and 1, so the table starts at 2. Its first twelve-byte entry
  // holds the 7 passed in and the offset 1 of "Begin"; a closing entry ending in 0xFFFF brings the
  // size to 26.
  const AssembledState s = AssembleState(Code{Stop(), Label("Begin"), Stop()}, 7, 0);
  EXPECT_EQ(s.label_table, 2);
  EXPECT_EQ(s.code, (Bytes{EX_STOP, EX_STOP, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(s.memory_size, 26u);
}

}  // namespace
}  // namespace tolva::dlc::bytecode
