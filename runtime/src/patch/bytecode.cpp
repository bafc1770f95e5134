/*
 * Turns script expressions and statements into bytes in two stages. The small builders return Code
 * values, lists of parts that nest by being joined end to end; labels stay symbolic and jumps
 * carry two placeholder bytes. Assemble then walks the parts twice, first adding up memory sizes
 * to place the labels, then copying bytes and filling in the targets. AssembleState puts a label
 * table after that result. Remap has to run before assembly, because only the parts remember where
 * object references lie. Skip counts inside expressions are fixed as the expression is built, so
 * its operands must be complete by then.
 */
#include "patch/bytecode.h"

#include <bit>
#include <map>
#include <stdexcept>

namespace tolva::dlc::bytecode {
namespace {

// Highest byte first: 0x0102 becomes 00 00 01 02.
void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// The width picks the operand: 0 for none, 1 or 4 for the value, 8 for the value and a zero word,
// as names need. Another width writes the opcode alone.
Code Op(std::uint8_t op, std::uint32_t value, int width) {
  Bytes b{op};
  if (width == 4) Put32(b, value);
  if (width == 1) b.push_back(static_cast<std::uint8_t>(value));
  if (width == 8) {
    Put32(b, value);
    Put32(b, 0);
  }
  return Code::Raw(std::move(b));
}

// A token followed by object references.
Code RefOp(Bytes head, std::initializer_list<std::int32_t> refs, Bytes tail = {}) {
  Code::Part p;
  p.bytes = std::move(head);
  for (std::int32_t r : refs) {
    // Noted before the reference is written, so it marks the first of its four bytes: after a
    // one-byte head, two references lie at 1 and 5.
    p.refs.push_back(static_cast<std::uint32_t>(p.bytes.size()));
    Put32(p.bytes, static_cast<std::uint32_t>(r));
  }
  p.bytes.insert(p.bytes.end(), tail.begin(), tail.end());
  p.memory_size = static_cast<std::uint32_t>(p.bytes.size());
  return Code::Parts({std::move(p)});
}

}  // namespace

Code Code::Parts(std::vector<Part> parts) {
  Code c;
  c.parts_ = std::move(parts);
  return c;
}

Code::Code(std::initializer_list<Code> pieces) {
  // Joining flattens the pieces into one list. Reference offsets count from the start of their own
  // part, so they stay right wherever the part lands.
  for (const Code& c : pieces) parts_.insert(parts_.end(), c.parts_.begin(), c.parts_.end());
}

Code Code::Raw(Bytes bytes) {
  Code c;
  Part p;
  p.memory_size = static_cast<std::uint32_t>(bytes.size());
  p.bytes = std::move(bytes);
  c.parts_.push_back(std::move(p));
  return c;
}

Code IntConst(std::int32_t v) { return Op(EX_INT_CONST, static_cast<std::uint32_t>(v), 4); }
Code IntConstByte(std::uint8_t v) { return Op(EX_INT_CONST_BYTE, v, 1); }
Code IntZero() { return Op(EX_INT_ZERO, 0, 0); }
Code ByteConst(std::uint8_t v) { return Op(EX_BYTE_CONST, v, 1); }
Code FloatConst(float v) { return Op(EX_FLOAT_CONST, std::bit_cast<std::uint32_t>(v), 4); }
Code NameConst(std::int32_t name_index) {
  return Op(EX_NAME_CONST, static_cast<std::uint32_t>(name_index), 8);
}
Code ObjectConst(std::int32_t ref) { return RefOp({EX_OBJECT_CONST}, {ref}); }
Code TrueConst() { return Op(EX_TRUE, 0, 0); }
Code FalseConst() { return Op(EX_FALSE, 0, 0); }
Code NoObject() { return Op(EX_NO_OBJECT, 0, 0); }
Code Self() { return Op(EX_SELF, 0, 0); }
Code Local(std::int32_t ref) { return RefOp({EX_LOCAL_VARIABLE}, {ref}); }
Code Instance(std::int32_t ref) { return RefOp({EX_INSTANCE_VARIABLE}, {ref}); }
Code Let(const Code& target, const Code& value) { return {Op(EX_LET, 0, 0), target, value}; }
Code Native(std::uint8_t index, std::initializer_list<Code> args) {
  Code c = Code::Raw({index});
  // The new list is built from the old c before the assignment, so arguments keep their order.
  for (const Code& a : args) c = {c, a};
  return {c, Op(EX_END_FUNCTION_PARMS, 0, 0)};
}

std::uint32_t Code::MemorySize() const {
  std::uint32_t n = 0;
  for (const Part& p : parts_) n += p.memory_size;
  return n;
}

namespace {

Bytes Word16(std::uint32_t v) {
  // Skip counts have 16 bits; a longer operand must fail here, as a cut-off count would land
  // inside it.
  if (v > 0xFFFF) throw std::runtime_error("skipped code past 64 KiB");
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Code Args(Code head, std::initializer_list<Code> args) {
  for (const Code& a : args) head = {head, a};
  return {head, Code::Raw({EX_END_FUNCTION_PARMS})};
}

}  // namespace

Code RotatorConst(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
  Bytes b{EX_ROTATION_CONST};
  for (std::int32_t v : {pitch, yaw, roll}) Put32(b, static_cast<std::uint32_t>(v));
  return Code::Raw(std::move(b));
}
Code EmptyParm() { return Op(EX_EMPTY_PARM_VALUE, 0, 0); }
Code LocalOut(std::int32_t ref) { return RefOp({EX_LOCAL_OUT_VARIABLE}, {ref}); }
Code BoolVariable(const Code& variable) { return {Op(EX_BOOL_VARIABLE, 0, 0), variable}; }
// The word after the object is the memory size of member, which lets the interpreter step over it
// when the object is None. A member that is one Instance token takes 5 bytes, giving 00 05. The
// result reference follows at offset 2 of its part, where Remap finds it.
Code Context(const Code& object, const Code& member, std::int32_t result, bool flag) {
  return {Op(EX_CONTEXT, 0, 0), object,
          RefOp(Word16(member.MemorySize()), {result}, {static_cast<std::uint8_t>(flag ? 1 : 0)}),
          member};
}
// The head takes 11 bytes: the token, two references, the flag and a zero byte. The struct
// expression itself comes after it.
Code StructMember(std::int32_t member, std::int32_t owner, const Code& value, bool flag) {
  return {RefOp({EX_STRUCT_MEMBER}, {member, owner}, {static_cast<std::uint8_t>(flag ? 1 : 0), 0}),
          value};
}
Code ArrayElement(const Code& index, const Code& array) {
  return {Op(EX_ARRAY_ELEMENT, 0, 0), index, array};
}
Code ArrayLength(const Code& array) { return {Op(EX_DYN_ARRAY_LENGTH, 0, 0), array}; }
Code LetBool(const Code& target, const Code& value) { return {Op(EX_LET_BOOL, 0, 0), target, value}; }
Code AndAlso(const Code& left, const Code& right) {
  Bytes skip{EX_SKIP};
  // The extra 1 covers the closing end-of-parameters token, so a false left side skips past the
  // whole call. With TrueConst on the right the count is 2.
  const Bytes n = Word16(right.MemorySize() + 1);
  skip.insert(skip.end(), n.begin(), n.end());
  return {Code::Raw({NATIVE_AND_AND}), left, Code::Raw(std::move(skip)), right,
          Code::Raw({EX_END_FUNCTION_PARMS})};
}
// Same layout and count as AndAlso; only the native index differs, and here a true left side skips
// the right.
Code OrElse(const Code& left, const Code& right) {
  Bytes skip{EX_SKIP};
  const Bytes n = Word16(right.MemorySize() + 1);
  skip.insert(skip.end(), n.begin(), n.end());
  return {Code::Raw({NATIVE_OR_OR}), left, Code::Raw(std::move(skip)), right,
          Code::Raw({EX_END_FUNCTION_PARMS})};
}
Code Cast(std::int32_t cls, const Code& value) {
  return {RefOp({EX_DYNAMIC_CAST}, {cls}), value};
}
Code PrimitiveCast(std::uint8_t token, const Code& value) {
  return {Code::Raw({EX_PRIMITIVE_CAST, token}), value};
}
Code New(std::int32_t cls) {
  return {Code::Raw({EX_NEW, EX_NOTHING, EX_NOTHING, EX_NOTHING}), ObjectConst(cls),
          Code::Raw({EX_NOTHING})};
}
// The top four bits of the index share the first byte with the 0x60 prefix: 0x123 is written as 61
// 23. A thirteenth bit would alter the prefix, hence the limit.
Code NativeExt(std::uint16_t index, std::initializer_list<Code> args) {
  if (index > 0x0FFF) throw std::runtime_error("native index past 4095");
  return Args(Code::Raw({static_cast<std::uint8_t>(EX_EXTENDED_NATIVE | (index >> 8)),
                         static_cast<std::uint8_t>(index & 0xFF)}),
              args);
}
// The target is a name index, which is not recorded as a reference, so Remap leaves it alone; the
// function of CallFinal is remapped.
Code Call(std::int32_t name_index, std::initializer_list<Code> args) {
  return Args(Op(EX_VIRTUAL_FUNCTION, static_cast<std::uint32_t>(name_index), 8), args);
}
Code CallFinal(std::int32_t function, std::initializer_list<Code> args) {
  return Args(RefOp({EX_FINAL_FUNCTION}, {function}), args);
}
Code ArrayRemove(const Code& array, const Code& index, const Code& count) {
  return {Op(EX_DYN_ARRAY_REMOVE, 0, 0), array, index, count};
}
Code ReturnNothing(std::int32_t result) { return RefOp({EX_RETURN_NOTHING}, {result}); }

Code Label(const std::string& name) {
  Code c;
  Code::Part p;
  // A label has no bytes and no memory size, so adding one never moves code.
  p.kind = Code::Part::kLabel;
  p.label = name;
  c.parts_.push_back(std::move(p));
  return c;
}

Code Jump(const std::string& label) {
  Code c;
  Code::Part p;
  p.kind = Code::Part::kJump;
  p.bytes = {EX_JUMP, 0, 0};
  // The size is final before the target is known, which is why offsets can be added up in one
  // pass.
  p.memory_size = 3;
  p.label = label;
  c.parts_.push_back(std::move(p));
  return c;
}

// The condition follows the target bytes, and the jump is taken when it is false.
Code JumpIfNot(const std::string& label, const Code& condition) {
  Code c;
  Code::Part p;
  p.kind = Code::Part::kJump;
  p.bytes = {EX_JUMP_IF_NOT, 0, 0};
  p.memory_size = 3;
  p.label = label;
  c.parts_.push_back(std::move(p));
  return {c, condition};
}

Code Return() { return Code::Raw({EX_RETURN, EX_NOTHING}); }
Code Return(const Code& value) { return {Code::Raw({EX_RETURN}), value}; }
Code Stop() { return Code::Raw({EX_STOP}); }
Code End() { return Code::Raw({EX_END_OF_SCRIPT}); }

Assembled Assemble(const Code& code) {
  // Jump targets are 16-bit memory offsets, so the labels are bound first.
  std::map<std::string, std::uint32_t> labels;
  // Counts memory sizes rather than bytes written, since the two may differ for a part.
  std::uint32_t at = 0;
  for (const Code::Part& p : code.parts()) {
    if (p.kind == Code::Part::kLabel && !labels.emplace(p.label, at).second)
      throw std::runtime_error("label " + p.label + " is defined twice");
    at += p.memory_size;
  }
  Assembled out;
  for (const Code::Part& p : code.parts()) {
    if (p.kind == Code::Part::kJump) {
      auto it = labels.find(p.label);
      if (it == labels.end()) throw std::runtime_error("jump to no label " + p.label);
      // Only a jump's target is held to 16 bits here; longer code passes if no jump reaches beyond
      // the limit.
      if (it->second > 0xFFFF) throw std::runtime_error("jump past 64 KiB of code");
      // Guards the end() - 2 below, which would otherwise point before the start of a shorter
      // part.
      if (p.bytes.size() < 2) throw std::runtime_error("jump to " + p.label + " has no target bytes");
      out.bytes.insert(out.bytes.end(), p.bytes.begin(), p.bytes.end() - 2);
      out.bytes.push_back(static_cast<std::uint8_t>(it->second >> 8));
      out.bytes.push_back(static_cast<std::uint8_t>(it->second));
    } else {
      out.bytes.insert(out.bytes.end(), p.bytes.begin(), p.bytes.end());
    }
    out.memory_size += p.memory_size;
  }
  return out;
}

// Appends two 12-byte entries, each a name index, a zero word and an offset. For 40 bytes of code
// the table starts at 40 and the memory size becomes 64.
AssembledState AssembleState(const Code& code, std::int32_t begin_name,
                             std::int32_t none_name) {
  // Stays 0, the start of the code, when no "Begin" label exists. A second one makes Assemble
  // throw.
  std::uint32_t begin = 0;
  std::uint32_t at = 0;
  for (const Code::Part& p : code.parts()) {
    if (p.kind == Code::Part::kLabel && p.label == "Begin") begin = at;
    at += p.memory_size;
  }
  Assembled a = Assemble(code);
  // Checked before the size is narrowed to the 16-bit table offset.
  if (a.memory_size > 0xFFFF) throw std::runtime_error("state code past 64 KiB");
  AssembledState s;
  s.label_table = static_cast<std::uint16_t>(a.memory_size);
  s.code = std::move(a.bytes);
  Put32(s.code, static_cast<std::uint32_t>(begin_name));
  Put32(s.code, 0);
  Put32(s.code, begin);
  Put32(s.code, static_cast<std::uint32_t>(none_name));
  Put32(s.code, 0);
  // The None entry closes the table with 0xFFFF in place of a code offset.
  Put32(s.code, 0xFFFF);
  s.memory_size = a.memory_size + 24;
  return s;
}

// Works on a copy and looks each reference up once, so a map that exchanges two references does
// not undo itself. References not in the map stay as they are.
Code Remap(const Code& code, const std::map<std::int32_t, std::int32_t>& map) {
  std::vector<Code::Part> parts = code.parts();
  for (Code::Part& p : parts) {
    for (std::uint32_t at : p.refs) {
      // A recorded offset without four bytes left in its part is passed over.
      if (at + 4 > p.bytes.size()) continue;
      const auto ref = static_cast<std::int32_t>(std::uint32_t{p.bytes[at]} << 24 |
                                                 std::uint32_t{p.bytes[at + 1]} << 16 |
                                                 std::uint32_t{p.bytes[at + 2]} << 8 | p.bytes[at + 3]);
      auto it = map.find(ref);
      if (it == map.end()) continue;
      // Four bytes replace four, so skip counts and label offsets still hold.
      for (int i = 0; i < 4; ++i)
        p.bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(it->second) >> (24 - 8 * i));
    }
  }
  return Code::Parts(std::move(parts));
}

}  // namespace tolva::dlc::bytecode
