/*
 * Turns JSON text into a tree of Values that remember where they stood, then reads typed fields
 * out of that tree. Parser walks the text once by recursive descent and throws an Error at the
 * first problem, which parse turns into a reason text. Record and the as_ functions run later on
 * the finished tree and throw the same Error themselves, so their callers need a catch of their
 * own. Numbers stay as written until a reader converts them.
 */
#include "builder/strict_json.h"

#include <charconv>
#include <fmt/format.h>

#include "common/hex.h"
#include "common/utf8.h"

namespace tolva::builder::strict_json {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Value document() {
    skip_space();
    // The root is depth 0, and each array or object reads its contents one deeper.
    Value v = value(0);
    skip_space();
    if (i_ < s_.size()) fail("trailing characters");
    return v;
  }

 private:
  // Bounds the recursion, and so the stack, on deeply nested input. 129 nested empty brackets
  // still parse, the innermost at depth 128; one more fails.
  static constexpr int kMaxDepth = 128;

  [[noreturn]] void fail(std::string description) { throw Error{std::move(description), here()}; }
  // Columns start at 1 and count bytes, not characters: after a two-byte "é" at the start of a
  // line the next column is 3.
  Position here() const { return {line_, i_ - line_start_ + 1}; }
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  // The one place that moves `i_`, which keeps the line count right. It reads the current byte, so
  // callers check for the end first.
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  // Stops at the first wrong letter, so "nulx" is reported at the x. It does not look past the
  // word: "nullx" passes here and fails in the caller on the leftover x.
  void expect_word(std::string_view word) {
    for (char c : word) {
      if (at_end()) fail("end of input while parsing a value");
      if (peek() != c) fail("expected value");
      advance();
    }
  }

  Value value(int depth) {
    if (at_end()) fail("end of input while parsing a value");
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    // A new Value is already null, which is why the 'n' case sets no type.
    Value v;
    v.pos = here();
    switch (peek()) {
      case 'n': expect_word("null"); break;
      case 't': expect_word("true"); v.type = Value::Type::boolean; v.boolean = true; break;
      case 'f': expect_word("false"); v.type = Value::Type::boolean; break;
      case '"': v.type = Value::Type::string; v.text = string(); break;
      case '[': array(v, depth); break;
      case '{': object(v, depth); break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          number(v);
        } else {
          fail("expected value");
        }
    }
    return v;
  }

  // Needs at least one digit, which is what rejects "-", "1." and "1e".
  void digits() {
    if (at_end() || peek() < '0' || peek() > '9') fail(at_end() ? "end of input while parsing a number" : "invalid number");
    while (!at_end() && peek() >= '0' && peek() <= '9') advance();
  }

  void number(Value& v) {
    v.type = Value::Type::number;
    v.integral = true;
    auto start = i_;
    if (peek() == '-') advance();
    // A leading zero must stand alone: "0", "-0" and "0.5" pass, "01" fails.
    if (!at_end() && peek() == '0') {
      advance();
      if (!at_end() && peek() >= '0' && peek() <= '9') fail("invalid number");
    } else {
      digits();
    }
    if (!at_end() && peek() == '.') {
      v.integral = false;
      advance();
      digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      v.integral = false;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      digits();
    }
    // Keeping the written text loses no precision and lets error messages quote the number as
    // given.
    v.text = std::string(s_.substr(start, i_ - start));
  }

  // Reads exactly four hex digits, highest first: "00e9" gives 14 * 16 + 9 = 233.
  unsigned hex4() {
    unsigned code = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail("end of input while parsing a string");
      char c = peek();
      const int d = common::hex_digit(c);
      if (d < 0) fail("invalid escape");
      code = code * 16 + static_cast<unsigned>(d);
      advance();
    }
    return code;
  }

  std::string string() {
    advance();  // opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail("end of input while parsing a string");
      char c = peek();
      if (c == '"') {
        advance();
        return out;
      }
      // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
      // control characters.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        advance();
        continue;
      }
      advance();
      if (at_end()) fail("end of input while parsing a string");
      char e = peek();
      advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_end() || peek() != '\\') fail("lone leading surrogate in a hex escape");
            advance();
            if (at_end() || peek() != 'u') fail("lone leading surrogate in a hex escape");
            advance();
            unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("invalid unicode code point");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("invalid unicode code point");
          }
          common::append_utf8(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  void array(Value& v, int depth) {
    v.type = Value::Type::array;
    advance();
    skip_space();
    if (!at_end() && peek() == ']') {
      v.end = here();
      advance();
      return;
    }
    // A comma leads back to value(), so the "]" of "[1,]" is met as a value and fails with
    // "expected value".
    for (;;) {
      skip_space();
      v.items.push_back(value(depth + 1));
      skip_space();
      if (at_end()) fail("end of input while parsing a list");
      if (peek() == ']') {
        v.end = here();
        advance();
        return;
      }
      if (peek() != ',') fail("expected `,` or `]`");
      advance();
    }
  }

  void object(Value& v, int depth) {
    v.type = Value::Type::object;
    advance();
    skip_space();
    if (!at_end() && peek() == '}') {
      v.end = here();
      advance();
      return;
    }
    for (;;) {
      skip_space();
      if (at_end()) fail("end of input while parsing an object");
      if (peek() != '"') fail("key must be a string");
      // Taken before the key is read, so a duplicate is reported at its opening quote.
      auto key_pos = here();
      auto key = string();
      for (const auto& [name, _] : v.members)
        if (name == key) throw Error{fmt::format("duplicate field `{}`", key), key_pos};
      skip_space();
      if (at_end()) fail("end of input while parsing an object");
      if (peek() != ':') fail("expected `:`");
      advance();
      skip_space();
      v.members.emplace_back(std::move(key), value(depth + 1));
      skip_space();
      if (at_end()) fail("end of input while parsing an object");
      if (peek() == '}') {
        // Taken before advance so that it names the bracket itself; Record::at reports missing
        // fields there.
        v.end = here();
        advance();
        return;
      }
      if (peek() != ',') fail("expected `,` or `}`");
      advance();
    }
  }

  // `line_start_` is the offset of the current line's first byte, from which here() derives the
  // column.
  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::null: return "null";
    case Value::Type::boolean: return fmt::format("boolean `{}`", v.boolean);
    case Value::Type::number: return fmt::format("{} `{}`", v.integral ? "integer" : "floating point", v.text);
    case Value::Type::string: return fmt::format("string \"{}\"", v.text);
    case Value::Type::array: return "sequence";
    case Value::Type::object: return "map";
  }
  return "value";
}

[[noreturn]] void invalid_type(const Value& v, std::string_view expected) {
  throw Error{fmt::format("invalid type: {}, expected {}", describe(v), expected), v.pos};
}

}  // namespace

std::string Error::reason() const { return fmt::format("{} at line {} column {}", description, pos.line, pos.column); }

std::expected<Value, std::string> parse(std::string_view text) {
  try {
    return Parser(text).document();
  } catch (const Error& e) {
    return std::unexpected(e.reason());
  }
}

// Holds references to the value and the field names, so both must outlive the record. Only an
// array is checked for its length here: with four of five fields required, three values or six are
// refused. An object's missing fields show up in at().
Record::Record(const Value& v, std::string_view name, std::span<const std::string_view> fields, std::size_t required)
    : v_(v), fields_(fields) {
  if (v.type == Value::Type::array) {
    if (v.items.size() < required || v.items.size() > fields.size())
      throw Error{fmt::format("invalid length {}, expected struct {} with {} elements", v.items.size(), name,
                              fields.size()),
                  v.pos};
    return;
  }
  if (v.type != Value::Type::object) invalid_type(v, fmt::format("struct {}", name));
}

// A field given as null is returned as a null Value; nullptr means it is absent. Callers that
// treat both alike must test for both.
const Value* Record::get(std::size_t index) const {
  if (v_.type == Value::Type::array) return index < v_.items.size() ? &v_.items[index] : nullptr;
  for (const auto& [key, value] : v_.members)
    if (key == fields_[index]) return &value;
  return nullptr;
}

const Value& Record::at(std::size_t index) const {
  const Value* v = get(index);
  // An absent field has no position of its own, so the error points at the closing bracket.
  if (!v) throw Error{fmt::format("missing field `{}`", fields_[index]), v_.end};
  return *v;
}

std::string as_string(const Value& v) {
  if (v.type != Value::Type::string) invalid_type(v, "a string");
  return v.text;
}

// Sign and range are left to from_chars: "-1" and "4294967296" are integers but invalid values,
// while "1.0" and "1e3" already fail as the wrong type.
std::uint32_t as_u32(const Value& v) {
  if (v.type != Value::Type::number || !v.integral) invalid_type(v, "u32");
  std::uint32_t out = 0;
  auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), out);
  if (ec != std::errc() || p != v.text.data() + v.text.size())
    throw Error{fmt::format("invalid value: integer `{}`, expected u32", v.text), v.pos};
  return out;
}

// The reference points into `v` and lives no longer than it.
const std::vector<Value>& as_array(const Value& v) {
  if (v.type != Value::Type::array) invalid_type(v, "a sequence");
  return v.items;
}

std::vector<std::string> as_strings(const Value& v) {
  std::vector<std::string> out;
  // An item of the wrong type is reported at its own position, not at the start of the list.
  for (const auto& item : as_array(v)) out.push_back(as_string(item));
  return out;
}

}  // namespace tolva::builder::strict_json
