// A strict JSON reader for the builder's own files: every value keeps its
// line and column, a key given twice in one object is an error, and records
// are read field by field with reasons that say where the input went wrong.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolva::builder::strict_json {

struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

struct Value {
  // Out of line: the members hold Value itself, which clang with libstdc++
  // only accepts once the type is complete.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  Position pos;  // first character
  Position end;  // closing bracket of an array or object
  bool boolean = false;
  bool integral = false;  // a number without fraction or exponent
  std::string text;       // a string's content, or a number as written
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
};

// The reason of a failure reads "<description> at line L column C".
std::expected<Value, std::string> parse(std::string_view text);

// Thrown by the readers below; `read` turns it into the reason text.
struct Error {
  std::string description;
  Position pos;
  std::string reason() const;
};

// The fields of a record, given as an object (extra keys ignored) or as an
// array of its values in declared order.
class Record {
 public:
  // An array needs at least `required` values.
  Record(const Value& v, std::string_view name, std::span<const std::string_view> fields,
         std::size_t required);
  // An optional field: nullptr when absent.
  const Value* get(std::size_t index) const;
  // A required field: throws when absent.
  const Value& at(std::size_t index) const;

 private:
  const Value& v_;
  std::span<const std::string_view> fields_;
};

std::string as_string(const Value& v);
std::uint32_t as_u32(const Value& v);
std::vector<std::string> as_strings(const Value& v);
const std::vector<Value>& as_array(const Value& v);

}  // namespace tolva::builder::strict_json
