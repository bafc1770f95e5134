// A TOML document edited line by line, so that comments, blank lines, key
// order and the text of every line it doesn't touch stay as they were.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace tolva::settings {

class TomlLines {
 public:
  // Parses `text`. A syntax error gives `origin`, " is not valid TOML: " and
  // the parser's description.
  static std::expected<TomlLines, std::string> parse(std::string_view text,
                                                     const std::filesystem::path& origin);

  // The parsed values, current after every edit.
  const toml::table& table() const { return table_; }

  // Sets the top-level bare `key` to the TOML literal `value` on one line
  // "key = value": in place when the key exists (its lines are replaced),
  // otherwise after the last top-level key.
  std::expected<void, std::string> set(std::string_view key, std::string_view value);

  // Removes the top-level `key` and its lines, if present.
  std::expected<void, std::string> remove(std::string_view key);

  std::string text() const;

 private:
  struct Span {
    std::size_t first, last;  // line indices, inclusive
  };

  TomlLines(std::vector<std::string> lines, toml::table table, std::filesystem::path origin)
      : lines_(std::move(lines)), table_(std::move(table)), origin_(std::move(origin)) {}

  // Where `key` stands as a plain "key = value" entry; an error when it is a
  // table or an array of tables, which this editor does not rewrite.
  std::expected<std::optional<Span>, std::string> find(std::string_view key) const;
  std::size_t insertion_line() const;
  std::expected<void, std::string> commit(std::vector<std::string> lines);

  std::vector<std::string> lines_;
  toml::table table_;
  std::filesystem::path origin_;
};

// Sets `key` to `value` when given, otherwise removes it.
std::expected<void, std::string> set_or_remove(TomlLines& document, std::string_view key,
                                               const std::optional<std::string>& value);

}  // namespace tolva::settings
