#include "patch/bytecode.h"

#include <bit>
#include <map>
#include <stdexcept>

namespace tolva::dlc::bytecode {
namespace {

void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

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

}  // namespace

Code::Code(std::initializer_list<Code> pieces) {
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
Code ObjectConst(std::int32_t ref) { return Op(EX_OBJECT_CONST, static_cast<std::uint32_t>(ref), 4); }
Code TrueConst() { return Op(EX_TRUE, 0, 0); }
Code FalseConst() { return Op(EX_FALSE, 0, 0); }
Code NoObject() { return Op(EX_NO_OBJECT, 0, 0); }
Code Self() { return Op(EX_SELF, 0, 0); }
Code Local(std::int32_t ref) { return Op(EX_LOCAL_VARIABLE, static_cast<std::uint32_t>(ref), 4); }
Code Instance(std::int32_t ref) {
  return Op(EX_INSTANCE_VARIABLE, static_cast<std::uint32_t>(ref), 4);
}
Code Let(const Code& target, const Code& value) { return {Op(EX_LET, 0, 0), target, value}; }
Code Native(std::uint8_t index, std::initializer_list<Code> args) {
  Code c = Code::Raw({index});
  for (const Code& a : args) c = {c, a};
  return {c, Op(EX_END_FUNCTION_PARMS, 0, 0)};
}

Code Label(const std::string& name) {
  Code c;
  Code::Part p;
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
  p.memory_size = 3;
  p.label = label;
  c.parts_.push_back(std::move(p));
  return c;
}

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
      if (it->second > 0xFFFF) throw std::runtime_error("jump past 64 KiB of code");
      out.bytes.push_back(p.bytes.at(0));
      out.bytes.push_back(static_cast<std::uint8_t>(it->second >> 8));
      out.bytes.push_back(static_cast<std::uint8_t>(it->second));
    } else {
      out.bytes.insert(out.bytes.end(), p.bytes.begin(), p.bytes.end());
    }
    out.memory_size += p.memory_size;
  }
  return out;
}

AssembledState AssembleState(const Code& code, std::int32_t begin_name,
                             std::int32_t none_name) {
  std::uint32_t begin = 0;
  std::uint32_t at = 0;
  for (const Code::Part& p : code.parts()) {
    if (p.kind == Code::Part::kLabel && p.label == "Begin") begin = at;
    at += p.memory_size;
  }
  Assembled a = Assemble(code);
  if (a.memory_size > 0xFFFF) throw std::runtime_error("state code past 64 KiB");
  AssembledState s;
  s.label_table = static_cast<std::uint16_t>(a.memory_size);
  s.code = std::move(a.bytes);
  Put32(s.code, static_cast<std::uint32_t>(begin_name));
  Put32(s.code, 0);
  Put32(s.code, begin);
  Put32(s.code, static_cast<std::uint32_t>(none_name));
  Put32(s.code, 0);
  Put32(s.code, 0xFFFF);
  s.memory_size = a.memory_size + 24;
  return s;
}

}  // namespace tolva::dlc::bytecode
