#pragma once
// Guest script bytecode as the script patch composes it: code is a list of
// raw bytes, labels and jumps; Assemble binds the labels to code offsets.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dlc/ue3.h"

namespace tolva::dlc::bytecode {

using ue3::Bytes;

inline constexpr std::uint8_t EX_LOCAL_VARIABLE = 0x00;
inline constexpr std::uint8_t EX_INSTANCE_VARIABLE = 0x01;
inline constexpr std::uint8_t EX_RETURN = 0x04;
inline constexpr std::uint8_t EX_JUMP = 0x06;
inline constexpr std::uint8_t EX_JUMP_IF_NOT = 0x07;
inline constexpr std::uint8_t EX_STOP = 0x08;
inline constexpr std::uint8_t EX_NOTHING = 0x0B;
inline constexpr std::uint8_t EX_LET = 0x0F;
inline constexpr std::uint8_t EX_END_FUNCTION_PARMS = 0x16;
inline constexpr std::uint8_t EX_SELF = 0x17;
inline constexpr std::uint8_t EX_INT_CONST = 0x1D;
inline constexpr std::uint8_t EX_FLOAT_CONST = 0x1E;
inline constexpr std::uint8_t EX_OBJECT_CONST = 0x20;
inline constexpr std::uint8_t EX_NAME_CONST = 0x21;
inline constexpr std::uint8_t EX_BYTE_CONST = 0x24;
inline constexpr std::uint8_t EX_INT_ZERO = 0x25;
inline constexpr std::uint8_t EX_TRUE = 39;
inline constexpr std::uint8_t EX_FALSE = 40;
inline constexpr std::uint8_t EX_NO_OBJECT = 0x2A;
inline constexpr std::uint8_t EX_INT_CONST_BYTE = 0x2C;
inline constexpr std::uint8_t EX_END_OF_SCRIPT = 0x53;

class Code {
 public:
  struct Part {
    enum Kind : std::int32_t { kRaw = 0, kLabel = 1, kJump = 2 };
    Kind kind = kRaw;
    Bytes bytes;
    std::uint32_t memory_size = 0;
    std::string label;
  };

  Code() = default;
  Code(std::initializer_list<Code> pieces);

  static Code Raw(Bytes bytes);
  const std::vector<Part>& parts() const { return parts_; }

 private:
  friend Code Label(const std::string& name);
  friend Code Jump(const std::string& label);
  friend Code JumpIfNot(const std::string& label, const Code& condition);
  std::vector<Part> parts_;
};

struct Assembled {
  Bytes bytes;
  std::uint32_t memory_size = 0;
};

struct AssembledState {
  Bytes code;
  std::uint32_t memory_size = 0;
  std::uint16_t label_table = 0;
};

Code IntConst(std::int32_t v);
Code IntConstByte(std::uint8_t v);
Code IntZero();
Code ByteConst(std::uint8_t v);
Code FloatConst(float v);
Code NameConst(std::int32_t name_index);
Code ObjectConst(std::int32_t ref);
Code TrueConst();
Code FalseConst();
Code NoObject();
Code Self();
Code Local(std::int32_t ref);
Code Instance(std::int32_t ref);
Code Let(const Code& target, const Code& value);
Code Native(std::uint8_t index, std::initializer_list<Code> args);

Code Label(const std::string& name);
Code Jump(const std::string& label);
Code JumpIfNot(const std::string& label, const Code& condition);
Code Return();
Code Return(const Code& value);
Code Stop();
Code End();

// Labels bound to their offsets, every jump filled in. Throws
// std::runtime_error for a label defined twice or a jump to no label.
Assembled Assemble(const Code& code);
// As Assemble; the label table names "Begin" at its offset, then None.
AssembledState AssembleState(const Code& code, std::int32_t begin_name,
                             std::int32_t none_name);

}  // namespace tolva::dlc::bytecode
