/*
 * Tests the line-based TOML editor by comparing the whole text after an edit, so an unwanted
 * change to a neighbouring line shows up too. Some tests also read the parsed table, which has to
 * agree with the text after each edit. The others check that refused edits and invalid input give
 * an error, and that a refused edit leaves the text unchanged.
 */
#include "settings/toml_lines.h"

#include <gtest/gtest.h>

namespace tolva::settings {
namespace {

// The message after << is evaluated only when the check fails, which matters because error() may
// be called only on a result without a value.
TomlLines parsed(std::string_view text) {
  auto document = TomlLines::parse(text, "/data/tolva.toml");
  EXPECT_TRUE(document) << document.error();
  return std::move(*document);
}

TEST(TomlLines, ReplacesInPlaceAndKeepsEveryOtherLine) {
  TomlLines document = parsed(
      "# top comment\n"
      "\n"
      "# about fullscreen\n"
      "  fullscreen = false # old\n"
      "frame_rate_limit = 60\n"
      "user_name = \"\"\"\n"
      "spread\n"
      "over lines\"\"\"\n"
      "list = [\n"
      "  [1],\n"
      "]\n");
  // Replacement takes the whole line, so the indent and the "# old" comment go with the old value.
  // The comment line above it stays.
  ASSERT_TRUE(document.set("fullscreen", "true"));
  ASSERT_TRUE(document.set("user_name", "\"Ada\""));
  ASSERT_TRUE(document.set("new_key", "1"));
  EXPECT_EQ(document.text(),
            "# top comment\n"
            "\n"
            "# about fullscreen\n"
            "fullscreen = true\n"
            "frame_rate_limit = 60\n"
            "user_name = \"Ada\"\n"
            "list = [\n"
            "  [1],\n"
            "]\n"
            "new_key = 1\n");
  EXPECT_EQ(document.table()["user_name"].value<std::string>(), "Ada");
  EXPECT_EQ(document.table()["fullscreen"].value<bool>(), true);
}

TEST(TomlLines, RemovesAKeyWithAllItsLines) {
  TomlLines document = parsed("a = 1\nb = [\n  2,\n]\nc = 3\n");
  ASSERT_TRUE(document.remove("b"));
  ASSERT_TRUE(document.remove("missing"));
  EXPECT_EQ(document.text(), "a = 1\nc = 3\n");
}

TEST(TomlLines, AddsNewKeysAtTheTopLevel) {
  struct Case {
    std::string_view text, want;
  };
  // In the "x.y" case the only top-level key is a table made by a dotted key, so no plain key
  // counts and the new line goes to the very top.
  const Case cases[] = {
      {"", "k = 1\n"},
      {"# only a comment", "# only a comment\nk = 1\n"},
      {"a = 1\n# trailing\n", "a = 1\nk = 1\n# trailing\n"},
      // A new key after a table header would land inside the table.
      {"a = 1\n\n[log_levels]\ngpu = \"debug\"\n", "a = 1\nk = 1\n\n[log_levels]\ngpu = \"debug\"\n"},
      {"# head\n\n[log_levels]\ngpu = \"debug\"\n", "# head\n\nk = 1\n[log_levels]\ngpu = \"debug\"\n"},
      {"x.y = 1\n[x.z]\nq = 2\n", "k = 1\nx.y = 1\n[x.z]\nq = 2\n"},
      {"a = 1\r\nb = 2", "a = 1\r\nb = 2\nk = 1\n"},
  };
  for (const auto& c : cases) {
    TomlLines document = parsed(c.text);
    ASSERT_TRUE(document.set("k", "1")) << c.text;
    EXPECT_EQ(document.text(), c.want) << c.text;
    EXPECT_EQ(document.table()["k"].value<int>(), 1) << c.text;
  }
}

TEST(TomlLines, RefusesToRewriteTables) {
  // The same name as a table header, as a dotted key and as an array of tables.
  for (std::string_view text : {"[fullscreen]\nx = 1\n", "fullscreen.x = 1\n", "[[fullscreen]]\nx = 1\n"}) {
    TomlLines document = parsed(text);
    const auto set = document.set("fullscreen", "true");
    ASSERT_FALSE(set) << text;
    EXPECT_TRUE(set.error().starts_with("/data/tolva.toml: ")) << set.error();
    EXPECT_FALSE(document.remove("fullscreen")) << text;
    EXPECT_EQ(document.text(), text);
  }
  // An inline table is an ordinary value on the key's own line, so it can be replaced like any
  // other.
  TomlLines inline_table = parsed("fullscreen = { x = 1 }\n");
  ASSERT_TRUE(inline_table.set("fullscreen", "true"));
  EXPECT_EQ(inline_table.text(), "fullscreen = true\n");
}

TEST(TomlLines, InvalidTomlNamesTheFile) {
  for (std::string_view text : {"a = 1\na = 2\n", "name = \"unclosed\n", "= 1\n"}) {
    const auto document = TomlLines::parse(text, "/data/tolva.toml");
    ASSERT_FALSE(document) << text;
    EXPECT_TRUE(document.error().starts_with("/data/tolva.toml is not valid TOML: ")) << document.error();
  }
}

TEST(TomlLines, RefusesKeysThatAreNotBare) {
  // Written out, the first key would give the two valid lines "a = 1" and "b = 2". Parsing the
  // result would not catch that, so the key itself has to be checked.
  TomlLines document = parsed("");
  EXPECT_FALSE(document.set("a = 1\nb", "2"));
  EXPECT_FALSE(document.set("", "2"));
  EXPECT_EQ(document.text(), "");
}

}  // namespace
}  // namespace tolva::settings
