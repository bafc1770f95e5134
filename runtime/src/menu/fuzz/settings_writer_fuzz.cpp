// Any text as the runtime settings file the game's options menu edits: the
// input is "<key>\n<value>\n<file text>". An edit that succeeds gives a file
// that parses, reads the key back as the value, reads every other key as
// before and keeps every other byte; on a file that parses, an edit of a
// key that is not a table there never fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "common/utf8.h"
#include "menu/settings_writer.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view key, std::string_view value, std::string_view text) {
  std::fprintf(stderr, "%s\nkey: %.*s\nvalue: %.*s\ntext:\n%.*s\n", what, static_cast<int>(key.size()), key.data(),
               static_cast<int>(value.size()), value.data(), static_cast<int>(std::min<std::size_t>(text.size(), 400)),
               text.data());
  std::abort();
}

std::optional<toml::table> Parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

// A value as toml++ prints it, which compares values without their layout.
std::string Printed(const toml::node& node) {
  std::ostringstream out;
  node.visit([&](const auto& v) { out << v; });
  return std::string(node.type() == toml::node_type::table ? "table " : "") + out.str();
}

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto key_end = input.find('\n');
  if (key_end == std::string_view::npos) return 0;
  const auto value_end = input.find('\n', key_end + 1);
  if (value_end == std::string_view::npos) return 0;
  const std::string key(input.substr(0, key_end));
  const std::string value(input.substr(key_end + 1, value_end - key_end - 1));
  const std::string_view text = input.substr(value_end + 1);

  const auto before = Parse(text);
  const auto wanted = Parse("v = " + value + "\n");
  const toml::node* new_value = wanted && wanted->size() == 1 ? wanted->get("v") : nullptr;
  const bool one_value = new_value && !(new_value->is_table() && !new_value->as_table()->is_inline());
  const toml::node* old = before ? before->get(key) : nullptr;
  const bool replaceable = !old || !old->is_table() || old->as_table()->is_inline();

  auto edited = tolva::menu::SetTomlKey(text, key, value);
  if (!edited) {
    // Only a file that does not parse, a value that is not one, a table, or
    // a key that is not text refuses the edit.
    // (The game's values are on one line: a carriage return in one may refuse.)
    if (before && one_value && replaceable && tolva::common::is_utf8(key) && !key.empty() &&
        value.find('\r') == std::string::npos)
      Fail(("a good edit refused: " + edited.error()).c_str(), key, value, text);
    return 0;
  }
  const std::string& out = *edited;
  if (!before || !one_value) Fail("an edit of a bad file or with a bad value succeeded", key, value, text);
  const auto after = Parse(out);
  if (!after) Fail("the edited file does not parse", key, value, out);
  const toml::node* read_back = after->get(key);
  if (!read_back || Printed(*read_back) != Printed(*new_value)) Fail("the key does not read back", key, value, out);
  if (tolva::menu::TomlValueText(out, key) != tolva::menu::TomlValueText("v = " + value + "\n", "v"))
    Fail("the key's text reads back differently", key, value, out);
  for (auto&& [name, node] : *before) {
    if (name.str() == key) continue;
    const toml::node* now = after->get(name.str());
    if (!now || Printed(*now) != Printed(node)) Fail("another key changed", key, value, out);
  }
  if (after->size() != before->size() + (old ? 0 : 1)) Fail("keys came or went", key, value, out);

  // The old value's bytes give way to the new ones, or one line comes in;
  // every other byte is where it was.
  const std::size_t kept = CommonPrefix(text, out) + CommonSuffix(text, out);
  if (old ? kept + value.size() < out.size() || out.size() - value.size() > text.size()
          : kept < text.size() || out.size() < text.size() + key.size() + value.size())
    Fail("bytes outside the edit changed", key, value, out);
  return 0;
}
