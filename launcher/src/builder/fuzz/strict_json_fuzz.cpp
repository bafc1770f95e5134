// Any text through the strict JSON reader, with nlohmann's reader as a
// second opinion: on well-formed UTF-8 both accept the same documents, but
// for a key given twice in one object or nesting deeper than the strict
// reader allows, and read the same values from them. A refusal names a line
// and column inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "builder/strict_json.h"
#include "common/utf8.h"

namespace {

namespace sj = tolva::builder::strict_json;
using ordered = nlohmann::ordered_json;

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(std::min<std::size_t>(text.size(), 200)), text.data());
  std::abort();
}

bool Same(const sj::Value& ours, const ordered& theirs) {
  switch (ours.type) {
    case sj::Value::Type::null: return theirs.is_null();
    case sj::Value::Type::boolean: return theirs.is_boolean() && theirs.get<bool>() == ours.boolean;
    case sj::Value::Type::number:
      // Integers too large for 64 bits come back as floating point.
      return theirs.is_number() && (!ours.integral || theirs.is_number_integer() || ours.text.size() > 18) &&
             (ours.integral || theirs.is_number_float());
    case sj::Value::Type::string: return theirs.is_string() && theirs.get_ref<const std::string&>() == ours.text;
    case sj::Value::Type::array:
      if (!theirs.is_array() || theirs.size() != ours.items.size()) return false;
      for (std::size_t i = 0; i < ours.items.size(); ++i)
        if (!Same(ours.items[i], theirs[i])) return false;
      return true;
    case sj::Value::Type::object: {
      if (!theirs.is_object() || theirs.size() != ours.members.size()) return false;
      std::size_t i = 0;
      for (const auto& [key, value] : theirs.items()) {
        if (key != ours.members[i].first || !Same(ours.members[i].second, value)) return false;
        ++i;
      }
      return true;
    }
  }
  return false;
}

// The record readers never fail but by their own error.
void Read(const sj::Value& v) {
  static constexpr std::string_view kFields[] = {"name", "size", "files"};
  try {
    const sj::Record record(v, "entry", kFields, 1);
    if (const sj::Value* name = record.get(0)) (void)sj::as_string(*name);
    if (const sj::Value* size = record.get(1)) (void)sj::as_u32(*size);
    (void)sj::as_strings(record.at(2));
  } catch (const sj::Error& e) {
    (void)e.reason();
  }
  for (const auto& item : v.items) Read(item);
  for (const auto& [key, value] : v.members) Read(value);
}

// "<description> at line L column C" with the place inside the text.
void CheckPlace(const std::string& reason, std::string_view text) {
  const auto at = reason.rfind(" at line ");
  std::size_t line = 0, column = 0;
  if (at == std::string::npos || std::sscanf(reason.c_str() + at, " at line %zu column %zu", &line, &column) != 2)
    Fail("a refusal without its place", reason);
  std::size_t start = 0, lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ++lines;
      if (lines == line) start = i + 1;
    }
  if (line < 1 || line > lines) Fail("a refusal on a line the text lacks", reason);
  const std::size_t end = std::min(text.find('\n', start), text.size());
  if (column < 1 || column > end - start + 1) Fail("a refusal at a column the line lacks", reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ours = sj::parse(text);
  if (ours) Read(*ours);
  else CheckPlace(ours.error(), text);
  // nlohmann skips a byte order mark and ends a document at a NUL byte.
  if (!tolva::common::is_utf8(text) || text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return 0;
  ordered theirs;
  bool overflow = false;  // a number past a double's range, which the strict reader keeps as written
  try {
    theirs = ordered::parse(text);
  } catch (const ordered::exception& e) {
    theirs = ordered(ordered::value_t::discarded);
    overflow = std::string_view(e.what()).find("number overflow") != std::string_view::npos;
  }
  if (ours) {
    if (theirs.is_discarded() && !overflow) Fail("nlohmann refuses what the strict reader takes", text);
    if (theirs.is_discarded()) return 0;
    if (!Same(*ours, theirs)) Fail("the readers read different values", text);
  } else if (!theirs.is_discarded() && ours.error().find("duplicate field") == std::string::npos &&
             ours.error().find("recursion limit") == std::string::npos) {
    Fail("the strict reader refuses a document nlohmann takes", ours.error());
  }
  return 0;
}
