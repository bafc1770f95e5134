/*
 * Reads a compiled script into statements that can be edited and put together again. The Parser
 * walks the tokens once, copying bytes as they stand but setting jump targets apart; the DiscCode
 * constructor then turns each target offset into a statement label. Because jumps carry labels and
 * not offsets, Edited can insert or replace code of a different length without touching the other
 * jumps. Input that cannot be read to its end, or a jump that lands inside a statement, throws
 * instead of giving a partial result.
 */
#include <algorithm>
#include <stdexcept>

#include "patch/bytecode.h"

namespace tolva::dlc::bytecode {
namespace {

// Guest tokens only the reader meets (the builder never writes them).
enum : std::uint8_t {
  EX_DEFAULT_VARIABLE = 0x02,
  EX_STATE_VARIABLE = 0x03,
  EX_SWITCH = 0x05,
  EX_ASSERT = 0x09,
  EX_CASE = 0x0A,
  EX_GOTO_LABEL = 0x0D,
  EX_EAT_RETURN_VALUE = 0x0E,
  EX_CLASS_CONTEXT = 0x12,
  EX_META_CAST = 0x13,
  EX_END_PARM_VALUE = 0x15,
  EX_STATIC_ARRAY_ELEMENT = 0x1A,
  EX_STRING_CONST = 0x1F,
  EX_VECTOR_CONST = 0x23,
  EX_INT_ONE = 0x26,
  EX_NATIVE_PARM = 0x29,
  EX_ITERATOR = 0x2F,
  EX_ITERATOR_POP = 0x30,
  EX_ITERATOR_NEXT = 0x31,
  EX_STRUCT_CMP_EQ = 0x32,
  EX_STRUCT_CMP_NE = 0x33,
  EX_UNICODE_STRING_CONST = 0x34,
  EX_GLOBAL_FUNCTION = 0x36,
  EX_DYN_ARRAY_INSERT = 0x39,
  EX_EMPTY_DELEGATE = 0x3F,
  EX_DEBUG_INFO = 0x41,
  EX_DELEGATE_FUNCTION = 0x42,
  EX_DELEGATE_PROPERTY = 0x43,
  EX_LET_DELEGATE = 0x44,
  EX_CONDITIONAL = 0x45,
  EX_DEFAULT_PARM_VALUE = 0x49,
  EX_INSTANCE_DELEGATE = 0x4B,
  EX_INTERFACE_CONTEXT = 0x51,
  EX_INTERFACE_CAST = 0x52,
  // Not a token of its own but a threshold: a token byte from here up names a native function and
  // is followed directly by its arguments.
  EX_FIRST_NATIVE = 0x70,
};

// Scripts nest expressions only a few levels deep; deeper is damage.
constexpr int kMaxDepth = 200;

// The loop body runs once even for zero, so 0 gives "0x0" and not a bare prefix.
std::string Hex(std::size_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return "0x" + s;
}

// Edits reach these labels through LabelOf and Condition. Scoped leaves them alone as long as the
// edit does not define the same label itself.
std::string StatementLabel(std::size_t n) { return "disc@" + std::to_string(n); }
const char* const kEndLabel = "disc@end";

// Reads one script: every statement as parts, its jumps noted for binding.
class Parser {
 public:
  explicit Parser(const Bytes& in) : in_(in) {}

  // Names its part by indices, not by pointer, because both vectors still grow while parsing. The
  // target is the offset as read, counted from the start of the script.
  struct Jump {
    std::size_t statement;
    std::size_t part;
    std::uint16_t target;
  };

  // Each atom is the offset and length of one token byte or operand, counted from the statement's
  // start. Swapped uses atoms to match on whole units. Jump targets get no atom, so a swap can
  // neither begin nor end on one.
  struct Statement {
    std::vector<Code::Part> parts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> atoms;
    std::size_t start = 0;
  };

  std::vector<Statement> statements;
  std::vector<Jump> jumps;
  std::size_t end = 0;

  // One top-level expression is one statement. Flushing after each keeps raw bytes from running
  // into the next statement. The loop stops at the end token without consuming it, so end is that
  // token's offset; empty input is accepted and gives no statements.
  void Run() {
    while (pos_ < in_.size() && in_[pos_] != EX_END_OF_SCRIPT) {
      statements.emplace_back();
      statements.back().start = pos_;
      Expr(0);
      Flush();
    }
    if (pos_ >= in_.size() && !in_.empty()) throw std::runtime_error("the script has no end");
    end = pos_;
  }

 private:
  Statement& Cur() { return statements.back(); }
  const Statement& Cur() const { return statements.back(); }
  std::uint32_t Rel() const { return static_cast<std::uint32_t>(pos_ - Cur().start); }

  // pos_ moves only after this check and so never passes the size, which keeps the unsigned
  // subtraction from wrapping.
  void Need(std::size_t n) const {
    if (in_.size() - pos_ < n) throw std::runtime_error("the script ends inside a token at " + Hex(pos_));
  }

  // Copies n bytes as one atom; ref marks a 4-byte object reference.
  void Take(std::size_t n, bool ref = false) {
    Need(n);
    Cur().atoms.emplace_back(Rel(), static_cast<std::uint32_t>(n));
    // Reference offsets count from the start of the current raw part, unlike atom offsets, which
    // count from the start of the statement.
    if (ref) raw_.refs.push_back(static_cast<std::uint32_t>(raw_.bytes.size()));
    raw_.bytes.insert(raw_.bytes.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
  }

  // Closes the raw run gathered so far. Skipping an empty run avoids parts without bytes, for
  // example when a statement ends in a jump target.
  void Flush() {
    if (raw_.bytes.empty()) return;
    raw_.memory_size = static_cast<std::uint32_t>(raw_.bytes.size());
    Cur().parts.push_back(std::move(raw_));
    raw_ = {};
  }

  // A 16-bit code offset: a jump whose label is bound once all is read.
  void Target() {
    Need(2);
    Flush();
    Code::Part p;
    p.kind = Code::Part::kJump;
    // Two zero bytes hold the target's place, so that atom offsets measured on the input still fit
    // the bytes Flat gives.
    p.bytes = {0, 0};
    p.memory_size = 2;
    // The offset is stored high byte first: 01 2C is 300. The part index is taken after the flush,
    // so it points at the jump part about to be added.
    jumps.push_back({statements.size() - 1, Cur().parts.size(),
                     static_cast<std::uint16_t>(in_[pos_] << 8 | in_[pos_ + 1])});
    Cur().parts.push_back(std::move(p));
    pos_ += 2;
  }

  // Looks for a terminator of unit zero bytes, stepping by whole characters so that a single zero
  // byte inside a wide character does not end the text. With unit 2, the bytes 00 41 00 00 stop at
  // n = 2 and are taken as one atom of 4 bytes, terminator included.
  void Text(std::size_t unit) {
    std::size_t n = 0;
    for (;; n += unit) {
      Need(n + unit);
      if (std::all_of(in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n),
                      in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n + unit),
                      [](std::uint8_t c) { return c == 0; }))
        break;
    }
    Take(n + unit);
  }

  void Args(int depth) {
    for (;;) {
      Need(1);
      if (in_[pos_] == EX_END_FUNCTION_PARMS) {
        Take(1);
        return;
      }
      Expr(depth);
    }
  }

  void Expr(int depth) {
    // Recursion follows the input, so a long run of tokens such as EX_BOOL_VARIABLE would
    // otherwise use one stack frame per byte.
    if (depth > kMaxDepth) throw std::runtime_error("the script nests too deep at " + Hex(pos_));
    Need(1);
    const std::uint8_t token = in_[pos_];
    const std::size_t at = pos_;
    Take(1);
    const int d = depth + 1;
    // Natives are tested before the switch because they are ranges of values, not single tokens.
    // The extended form has one more byte before its arguments.
    if (token >= EX_FIRST_NATIVE) return Args(d);
    if ((token & 0xF0) == EX_EXTENDED_NATIVE) {
      Take(1);
      return Args(d);
    }
    switch (token) {
      case EX_LOCAL_VARIABLE:
      case EX_INSTANCE_VARIABLE:
      case EX_DEFAULT_VARIABLE:
      case EX_STATE_VARIABLE:
      case EX_EAT_RETURN_VALUE:
      case EX_OBJECT_CONST:
      case EX_NATIVE_PARM:
      case EX_LOCAL_OUT_VARIABLE:
      case EX_RETURN_NOTHING:
        return Take(4, true);
      case EX_RETURN:
      case EX_GOTO_LABEL:
      case EX_BOOL_VARIABLE:
      case EX_DYN_ARRAY_LENGTH:
      case EX_INTERFACE_CONTEXT:
        return Expr(d);
      case EX_SWITCH:
        Take(4, true);
        Take(1);
        return Expr(d);
      case EX_JUMP:
        return Target();
      case EX_JUMP_IF_NOT:
        Target();
        return Expr(d);
      case EX_ASSERT:
        Take(2);
        Take(1);
        return Expr(d);
      case EX_CASE: {
        Need(2);
        // FFFF marks the default case, which has neither a target nor a value expression. Read as
        // a jump, it would have to match the start of a statement.
        const bool is_default = in_[pos_] == 0xFF && in_[pos_ + 1] == 0xFF;
        if (is_default) return Take(2);
        Target();
        return Expr(d);
      }
      case EX_STOP:
      case EX_NOTHING:
      case EX_END_PARM_VALUE:
      case EX_END_FUNCTION_PARMS:
      case EX_SELF:
      case EX_INT_ZERO:
      case EX_INT_ONE:
      case EX_TRUE:
      case EX_FALSE:
      case EX_NO_OBJECT:
      case EX_ITERATOR_POP:
      case EX_ITERATOR_NEXT:
      case EX_EMPTY_PARM_VALUE:
      case EX_EMPTY_DELEGATE:
        return;
      case EX_LET:
      case EX_LET_BOOL:
      case EX_LET_DELEGATE:
      case EX_ARRAY_ELEMENT:
      case EX_STATIC_ARRAY_ELEMENT:
        Expr(d);
        return Expr(d);
      case EX_NEW:
        for (int i = 0; i < 5; ++i) Expr(d);
        return;
      case EX_CONTEXT:
      case EX_CLASS_CONTEXT:
        Expr(d);
        // This count tells how much of the expression to skip when the object is none. It is not
        // an offset into the script, so it is copied as it stands and gets no label.
        Take(2);
        Take(4, true);
        Take(1);
        return Expr(d);
      case EX_META_CAST:
      case EX_DYNAMIC_CAST:
      case EX_INTERFACE_CAST:
        Take(4, true);
        return Expr(d);
      case EX_SKIP:
        Take(2);
        return Expr(d);
      case EX_VIRTUAL_FUNCTION:
      case EX_GLOBAL_FUNCTION:
        Take(8);
        return Args(d);
      case EX_FINAL_FUNCTION:
        Take(4, true);
        return Args(d);
      case EX_INT_CONST:
      case EX_FLOAT_CONST:
        return Take(4);
      case EX_STRING_CONST:
        return Text(1);
      case EX_UNICODE_STRING_CONST:
        return Text(2);
      case EX_NAME_CONST:
      case EX_DELEGATE_PROPERTY:
      case EX_INSTANCE_DELEGATE:
        return Take(8);
      case EX_ROTATION_CONST:
      case EX_VECTOR_CONST:
        return Take(12);
      case EX_BYTE_CONST:
      case EX_INT_CONST_BYTE:
        return Take(1);
      case EX_ITERATOR:
        Expr(d);
        // An iterator keeps its exit offset after the expression, so the target part comes last in
        // the statement.
        return Target();
      case EX_STRUCT_CMP_EQ:
      case EX_STRUCT_CMP_NE:
        Take(4, true);
        Expr(d);
        return Expr(d);
      case EX_STRUCT_MEMBER:
        Take(4, true);
        Take(4, true);
        Take(1);
        Take(1);
        return Expr(d);
      case EX_PRIMITIVE_CAST:
        Take(1);
        return Expr(d);
      case EX_DYN_ARRAY_INSERT:
      case EX_DYN_ARRAY_REMOVE:
        for (int i = 0; i < 3; ++i) Expr(d);
        return;
      case EX_DEBUG_INFO:
        return Take(13);
      case EX_DELEGATE_FUNCTION:
        Take(1);
        Take(4, true);
        Take(8);
        return Args(d);
      case EX_CONDITIONAL:
        Expr(d);
        // Both counts are relative skips past a branch, so they too are copied and not bound as
        // jumps.
        Take(2);
        Expr(d);
        Take(2);
        return Expr(d);
      case EX_DEFAULT_PARM_VALUE:
        Take(2);
        return Expr(d);
      default:
        throw std::runtime_error("unknown script token " + Hex(token) + " at " + Hex(at));
    }
  }

  const Bytes& in_;
  std::size_t pos_ = 0;
  Code::Part raw_;
};

// Jump parts contribute their two placeholder bytes, so offsets in the result line up with the
// atoms.
Bytes Flat(const Code& code) {
  Bytes out;
  for (const Code::Part& p : code.parts()) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  return out;
}

// The edit's own labels renamed, so that two edits may both say "skip".
Code Scoped(const Code& code, std::uint64_t n) {
  // Labels are collected first because a jump may come before its label. In the edit of statement
  // 3, "skip" becomes "edit@3:skip", while a jump to "disc@8" keeps its name, since the edit does
  // not define that label.
  std::vector<std::string> own;
  for (const Code::Part& p : code.parts())
    if (p.kind == Code::Part::kLabel) own.push_back(p.label);
  std::vector<Code::Part> parts = code.parts();
  for (Code::Part& p : parts) {
    if (p.kind != Code::Part::kRaw && std::find(own.begin(), own.end(), p.label) != own.end())
      p.label = "edit@" + std::to_string(n) + ":" + p.label;
  }
  return Code::Parts(std::move(parts));
}

}  // namespace

// Binding waits until the parse is done because a jump may go forward. With statements starting at
// 0, 7 and 12 and the end token at 20, target 12 becomes "disc@2", 20 becomes "disc@end" and 9
// throws.
DiscCode::DiscCode(const Bytes& bytes) {
  Parser p(bytes);
  p.Run();
  std::map<std::size_t, std::size_t> starts;
  for (std::size_t k = 0; k < p.statements.size(); ++k) starts.emplace(p.statements[k].start, k);
  for (const Parser::Jump& j : p.jumps) {
    std::string label;
    if (j.target == p.end && !bytes.empty()) {
      label = kEndLabel;
    } else if (auto it = starts.find(j.target); it != starts.end()) {
      label = StatementLabel(it->second);
    } else {
      throw std::runtime_error("a jump in statement " + std::to_string(j.statement) + " goes to " +
                               Hex(j.target) + ", which starts no statement");
    }
    p.statements[j.statement].parts[j.part].label = std::move(label);
  }
  for (Parser::Statement& s : p.statements)
    statements_.push_back({Code::Parts(std::move(s.parts)), std::move(s.atoms)});
  // Keeps the end token and whatever bytes follow it, so that Edited can write them back.
  end_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(p.end), bytes.end());
}

const Code& DiscCode::Statement(std::size_t n) const {
  if (n >= statements_.size())
    throw std::runtime_error("the script has no statement " + std::to_string(n));
  return statements_[n].code;
}

// Splits a conditional jump into its label and its condition, so that an edit can test more and
// still leave for the same place. This relies on the parser closing the raw part right after the
// token, which puts the label in part 1 and the condition from part 2 on.
std::pair<std::string, Code> DiscCode::Condition(std::size_t n) const {
  const std::vector<Code::Part>& parts = Statement(n).parts();
  if (parts.size() < 2 || parts[0].bytes != Bytes{EX_JUMP_IF_NOT} ||
      parts[1].kind != Code::Part::kJump)
    throw std::runtime_error("statement " + std::to_string(n) + " is not a conditional jump");
  return {parts[1].label, Code::Parts({parts.begin() + 2, parts.end()})};
}

// Unlike Statement, this accepts n equal to the number of statements and gives the end label for
// it, so an edit can jump to the end of the script.
std::string DiscCode::LabelOf(std::size_t n) const {
  if (n > statements_.size())
    throw std::runtime_error("the script has no statement " + std::to_string(n));
  return n == statements_.size() ? kEndLabel : StatementLabel(n);
}

// Reads statement n without a range check; Edited has checked it by then. Equal lengths keep the
// relative skip counts and the recorded reference offsets valid.
Code DiscCode::Swapped(std::size_t n, const Bytes& from, const Bytes& to) const {
  const Read& s = statements_[n];
  if (from.empty() || from.size() != to.size())
    throw std::runtime_error("a swap in statement " + std::to_string(n) +
                             " must exchange bytes for as many bytes");
  const Bytes flat = Flat(s.code);
  // The first run of whole tokens or operands that holds the bytes.
  std::size_t found = flat.size();
  // A match has to start at one atom and end where an atom ends. With atoms (0,1) and (1,4), four
  // bytes at offset 1 qualify, but two bytes there end at 3, inside the operand, and are passed
  // over.
  for (std::size_t a = 0; a < s.atoms.size() && found == flat.size(); ++a) {
    const std::size_t at = s.atoms[a].first;
    if (at + from.size() > flat.size() ||
        !std::equal(from.begin(), from.end(), flat.begin() + static_cast<std::ptrdiff_t>(at)))
      continue;
    for (std::size_t b = a; b < s.atoms.size(); ++b) {
      if (s.atoms[b].first + s.atoms[b].second == at + from.size()) {
        found = at;
        break;
      }
    }
  }
  if (found == flat.size())
    throw std::runtime_error("statement " + std::to_string(n) + " has no token to swap");
  std::vector<Code::Part> parts = s.code.parts();
  // Runs on across the parts, since found is an offset into the flattened statement and not into
  // one part.
  std::size_t offset = 0;
  for (Code::Part& p : parts) {
    for (std::size_t i = 0; i < p.bytes.size(); ++i, ++offset)
      if (offset >= found && offset < found + to.size()) p.bytes[i] = to[offset - found];
  }
  return Code::Parts(std::move(parts));
}

Code DiscCode::Edited(const std::map<std::uint64_t, Edit>& edits) const {
  // Checked up front because the loop below looks up existing statements only and would silently
  // drop an edit beyond them.
  for (const auto& [n, edit] : edits) {
    if (n >= statements_.size())
      throw std::runtime_error("an edit names statement " + std::to_string(n) + " of " +
                               std::to_string(statements_.size()));
  }
  std::vector<Code::Part> out;
  auto add = [&](const Code& c) { out.insert(out.end(), c.parts().begin(), c.parts().end()); };
  for (std::size_t k = 0; k < statements_.size(); ++k) {
    // The label comes before the edit, so a jump to this statement also runs code inserted before
    // it, and a replaced statement can still be jumped to.
    add(Label(StatementLabel(k)));
    auto it = edits.find(k);
    if (it == edits.end()) {
      add(statements_[k].code);
      continue;
    }
    const Edit& e = it->second;
    switch (e.kind) {
      case Edit::kBefore:
        add(Scoped(e.code, k));
        add(statements_[k].code);
        break;
      case Edit::kReplace:
        add(Scoped(e.code, k));
        break;
      case Edit::kSwap:
        add(Swapped(k, e.old_bytes, e.new_bytes));
        break;
      default:
        throw std::runtime_error("an edit of statement " + std::to_string(k) + " has no kind");
    }
  }
  add(Label(kEndLabel));
  if (!end_.empty()) add(Code::Raw(end_));
  return Code::Parts(std::move(out));
}

}  // namespace tolva::dlc::bytecode
