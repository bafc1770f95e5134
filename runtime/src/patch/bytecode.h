#pragma once
// Guest script bytecode as the script patch composes it: code is a list of
// raw bytes, labels and jumps; Assemble binds the labels to code offsets.
// DiscCode reads a compiled script back into that form, so that its
// statements can be edited and the whole assembled again.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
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
inline constexpr std::uint8_t EX_ARRAY_ELEMENT = 0x10;
inline constexpr std::uint8_t EX_NEW = 0x11;
inline constexpr std::uint8_t EX_LET_BOOL = 0x14;
inline constexpr std::uint8_t EX_SKIP = 0x18;
inline constexpr std::uint8_t EX_CONTEXT = 0x19;
inline constexpr std::uint8_t EX_VIRTUAL_FUNCTION = 0x1B;
inline constexpr std::uint8_t EX_FINAL_FUNCTION = 0x1C;
inline constexpr std::uint8_t EX_ROTATION_CONST = 0x22;
inline constexpr std::uint8_t EX_BOOL_VARIABLE = 0x2D;
inline constexpr std::uint8_t EX_DYNAMIC_CAST = 0x2E;
inline constexpr std::uint8_t EX_STRUCT_MEMBER = 0x35;
inline constexpr std::uint8_t EX_DYN_ARRAY_LENGTH = 0x37;
inline constexpr std::uint8_t EX_PRIMITIVE_CAST = 0x38;
inline constexpr std::uint8_t EX_LOCAL_OUT_VARIABLE = 0x48;
inline constexpr std::uint8_t EX_EMPTY_PARM_VALUE = 0x4A;
inline constexpr std::uint8_t EX_DYN_ARRAY_REMOVE = 0x4C;
inline constexpr std::uint8_t EX_RETURN_NOTHING = 0x54;
inline constexpr std::uint8_t EX_EXTENDED_NATIVE = 0x60;
inline constexpr std::uint8_t NATIVE_AND_AND = 130;
inline constexpr std::uint8_t NATIVE_OR_OR = 132;
inline constexpr std::uint8_t BYTE_TO_INT = 58;
inline constexpr std::uint8_t INT_TO_FLOAT = 63;

class Code {
 public:
  struct Part {
    enum Kind : std::int32_t { kRaw = 0, kLabel = 1, kJump = 2 };
    Kind kind = kRaw;
    // A jump's bytes end with two placeholder bytes for its target.
    Bytes bytes;
    std::uint32_t memory_size = 0;
    std::string label;
    // Offsets in bytes of the 4-byte object references, for Remap.
    std::vector<std::uint32_t> refs;
  };

  Code() = default;
  Code(std::initializer_list<Code> pieces);

  static Code Raw(Bytes bytes);
  static Code Parts(std::vector<Part> parts);
  std::uint32_t MemorySize() const;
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

Code RotatorConst(std::int32_t pitch, std::int32_t yaw, std::int32_t roll);
Code EmptyParm();
Code LocalOut(std::int32_t ref);
Code BoolVariable(const Code& variable);
// Evaluates member on object; skipped (yielding nothing) when object is None.
Code Context(const Code& object, const Code& member, std::int32_t result, bool flag);
Code StructMember(std::int32_t member, std::int32_t owner, const Code& value, bool flag);
Code ArrayElement(const Code& index, const Code& array);
Code ArrayLength(const Code& array);
Code LetBool(const Code& target, const Code& value);
Code AndAlso(const Code& left, const Code& right);
Code OrElse(const Code& left, const Code& right);
Code Cast(std::int32_t cls, const Code& value);
Code PrimitiveCast(std::uint8_t token, const Code& value);
Code New(std::int32_t cls);
Code NativeExt(std::uint16_t index, std::initializer_list<Code> args);
Code Call(std::int32_t name_index, std::initializer_list<Code> args);
Code CallFinal(std::int32_t function, std::initializer_list<Code> args);
Code ArrayRemove(const Code& array, const Code& index, const Code& count);
Code ReturnNothing(std::int32_t result);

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

// The code with every object reference found in the map replaced.
Code Remap(const Code& code, const std::map<std::int32_t, std::int32_t>& map);

// A compiled script read into its top-level statements, numbered from 0; the
// end-of-script token and whatever follows it are kept apart, unnumbered.
// Jump targets become labels, so statements can be added or replaced.
class DiscCode {
 public:
  struct Edit {
    enum Kind : std::int32_t { kBefore = 0, kReplace = 1, kSwap = 2 };
    Kind kind = kBefore;
    Code code;
    Bytes old_bytes;
    Bytes new_bytes;
  };

  // Throws std::runtime_error when the bytes are not a readable script.
  explicit DiscCode(const Bytes& bytes);

  std::size_t size() const { return statements_.size(); }
  const Code& Statement(std::size_t n) const;
  // Target label and condition of the conditional jump that statement n is.
  std::pair<std::string, Code> Condition(std::size_t n) const;
  // The label at statement n; n == size() is the end of the script.
  std::string LabelOf(std::size_t n) const;
  // The whole script with the edits made, keyed by the unedited numbering:
  // code put before a statement, in its place, or a byte string exchanged
  // in it for one of the same length. Labels an edit defines are its own.
  Code Edited(const std::map<std::uint64_t, Edit>& edits) const;

 private:
  struct Read {
    Code code;
    // Each token and each operand, as offset and length in the statement,
    // so that a swap only ever exchanges whole ones.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> atoms;
  };
  Code Swapped(std::size_t n, const Bytes& from, const Bytes& to) const;

  std::vector<Read> statements_;
  Bytes end_;
};

}  // namespace tolva::dlc::bytecode
