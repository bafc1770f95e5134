/*
 * Edits a TOML document as a list of lines, using the parsed table only to learn where keys and
 * values stand. An edit looks up the key's line span, changes a copy of the lines and passes it to
 * commit, which parses the result before storing it. Lines and table are replaced together,
 * because the positions in the table are valid only for the text it was parsed from.
 */
#include "settings/toml_lines.h"

#include <algorithm>

namespace tolva::settings {
namespace {

// A final newline adds no empty line: "a\n" and "a" both give one line. A "\r" stays at the end of
// its line, so CRLF files keep their endings.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Every line gets a newline, so a document that had none at its end gains one.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string_view trim_blanks(std::string_view line) {
  const std::size_t begin = line.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(begin, end - begin + 1);
}

// ASCII only, as TOML requires for unquoted keys. This also keeps newlines, dots and "=" out of
// the line that set builds.
bool is_bare_key(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// Turns the parser's exception into an error value, so callers handle bad syntax like any other
// refusal.
std::expected<toml::table, std::string> parse_table(std::string_view text,
                                                    const std::filesystem::path& origin) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return std::unexpected(origin.string() + " is not valid TOML: " + std::string(e.description()) +
                           " (line " + std::to_string(at.line) + ", column " +
                           std::to_string(at.column) + ")");
  }
}

}  // namespace

std::expected<TomlLines, std::string> TomlLines::parse(std::string_view text,
                                                       const std::filesystem::path& origin) {
  auto table = parse_table(text, origin);
  if (!table) return std::unexpected(table.error());
  return TomlLines(split_lines(text), std::move(*table), origin);
}

std::string TomlLines::text() const { return join_lines(lines_); }

// Three outcomes: an error for a table, an empty optional for a missing key, and otherwise the
// span.
std::expected<std::optional<TomlLines::Span>, std::string> TomlLines::find(std::string_view key) const {
  const auto it = table_.find(key);
  if (it == table_.end()) return std::nullopt;
  // The parser counts lines from 1, lines_ from 0. The span runs from the key's line to the line
  // where the value ends, so a string or array over several lines is covered whole.
  const std::size_t first = it->first.source().begin.line - 1;
  const std::size_t last = it->second.source().end.line - 1;
  const toml::table* as_table = it->second.as_table();
  // An array of tables is not a table node, so it is recognised by the "[" that opens its header
  // line.
  const bool header = first < lines_.size() && trim_blanks(lines_[first]).starts_with('[');
  if ((as_table && !as_table->is_inline()) || header || last < first || last >= lines_.size())
    return std::unexpected(origin_.string() + ": \"" + std::string(key) +
                           "\" is a table there, which the launcher can't replace; remove it by hand");
  return Span{first, last};
}

// After the last plain top-level key; in a file without one, after its
// leading comments, which is still before any table.
std::size_t TomlLines::insertion_line() const {
  std::optional<std::size_t> after_last;
  for (const auto& [key, node] : table_) {
    const toml::table* as_table = node.as_table();
    const std::size_t first = key.source().begin.line - 1;
    if ((as_table && !as_table->is_inline()) || first >= lines_.size() ||
        trim_blanks(lines_[first]).starts_with('['))
      continue;
    const std::size_t next = node.source().end.line;
    // The table iterates in key order, not file order, hence the maximum.
    after_last = std::max(after_last.value_or(0), next);
  }
  if (after_last) return std::min(*after_last, lines_.size());
  std::size_t line = 0;
  while (line < lines_.size()) {
    const std::string_view text = trim_blanks(lines_[line]);
    if (!text.empty() && !text.starts_with('#')) break;
    ++line;
  }
  return line;
}

std::expected<void, std::string> TomlLines::commit(std::vector<std::string> lines) {
  // Every edit is parsed again, so a document that reaches the disk is one
  // the parser accepts.
  auto table = parse_table(join_lines(lines), origin_);
  if (!table) return std::unexpected(table.error());
  // Reached only once the new text has parsed, so a failed edit leaves both members as they were.
  lines_ = std::move(lines);
  table_ = std::move(*table);
  return {};
}

std::expected<void, std::string> TomlLines::set(std::string_view key, std::string_view value) {
  if (!is_bare_key(key)) return std::unexpected("not a bare TOML key: " + std::string(key));
  const auto span = find(key);
  if (!span) return std::unexpected(span.error());
  std::string line = std::string(key) + " = " + std::string(value);
  std::vector<std::string> lines = lines_;
  if (*span) {
    lines.erase(lines.begin() + (*span)->first + 1, lines.begin() + (*span)->last + 1);
    lines[(*span)->first] = std::move(line);
  } else {
    lines.insert(lines.begin() + insertion_line(), std::move(line));
  }
  return commit(std::move(lines));
}

std::expected<void, std::string> TomlLines::remove(std::string_view key) {
  const auto span = find(key);
  if (!span) return std::unexpected(span.error());
  // A missing key counts as success, and nothing is parsed again.
  if (!*span) return {};
  std::vector<std::string> lines = lines_;
  lines.erase(lines.begin() + (*span)->first, lines.begin() + (*span)->last + 1);
  return commit(std::move(lines));
}

std::expected<void, std::string> set_or_remove(TomlLines& document, std::string_view key,
                                               const std::optional<std::string>& value) {
  return value ? document.set(key, *value) : document.remove(key);
}

}  // namespace tolva::settings
