/*
 * Table-driven tests of the text helpers: building literals, checking and repairing UTF-8, and
 * trimming. Each test loops over inputs with their expected results and prints the input when a
 * case fails. The comparisons are exact, down to how many U+FFFD marks a bad sequence yields.
 */
#include "settings/text.h"

#include <gtest/gtest.h>

namespace tolva::settings {
namespace {

TEST(TomlString, EscapesWhatWouldEndOrSpanTheLiteral) {
  struct Case {
    std::string_view text;
    std::string_view literal;
  };
  // In the raw expected literals "\n" is a backslash and a letter, while the input holds a real
  // newline, so "a\nb = 1" must come out on one line.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Games\D3)", R"("C:\\Games\\D3")"},
      {"a\nb = 1", R"("a\nb = 1")"},
      {"tab\there\r", R"("tab\there\r")"},
      {std::string_view("\x01\x1f\x7f\b\f", 5), R"("\u0001\u001F\u007F\b\f")"},
      {"Zoë 日本", "\"Zoë 日本\""},
      {"bad\xff byte", "\"bad\xEF\xBF\xBD byte\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_string(c.text), c.literal) << c.text;
}

TEST(Utf8, RejectsAndReplacesIllFormedSequences) {
  struct Case {
    std::string_view text;
    bool valid;
    std::string_view lossy;
  };
  // Replacements are counted per rejected sequence: the surrogate bytes ED A0 80 give three marks,
  // not one.
  const Case cases[] = {
      {"ascii", true, "ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"a\xE2\x82", false, "a\xEF\xBF\xBD"},                    // cut short: one replacement
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"x\x80y", false, "x\xEF\xBF\xBDy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(lossy_utf8(c.text), c.lossy) << c.text;
  }
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text, trimmed;
  };
  // The last case shows that trimming copes with ill-formed input: the space goes and the stray
  // 0xFF stays.
  const Case cases[] = {
      {"  Ada  ", "Ada"},
      {"\t\nAda Lovelace\r\n", "Ada Lovelace"},
      {"\u3000名前\u00a0", "名前"},
      {"   ", ""},
      {"", ""},
      {"\xff ", "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace tolva::settings
