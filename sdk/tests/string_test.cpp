/*
 * Checks the conversions between UTF-8 and UTF-16, in which broken input becomes U+FFFD instead of
 * an error, and the lookup of the program's and the user's folders. The last test changes
 * environment variables, which the whole process shares, and puts them back at the end.
 */
#include "rex/string.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "rex/filesystem.h"

namespace {

using rex::string::to_utf16;
using rex::string::to_utf8;

TEST(Utf, ValidTextRoundTrips) {
  struct Case { std::string utf8; std::u16string utf16; };
  // U+FFFD stands here as ordinary text, since it may also be in valid input. The text with a zero
  // inside is given its length, 3, as it would otherwise end at the zero.
  const Case cases[] = {
      {"", u""},
      {"Dunmere 3", u"Dunmere 3"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xD0\x9C\xD0\xB8\xD1\x80", u"\u041C\u0438\u0440"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf, EachBrokenUtf8SequenceBecomesOneReplacement) {
  struct Case { const char* utf8; std::u16string want; };
  // A start that is valid so far but cut short becomes one replacement: E6 97 gives one. A byte
  // that cannot continue the sequence is judged afresh: 80 may not follow E0, so E0 80 80 gives
  // three, while in C3 C3 A9 the second C3 still begins a good character.
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\x80", u"\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE6\x97", u"\uFFFD"},                    // cut short at the end
      {"\xE6\x97x", u"\uFFFDx"},                  // cut short before text
      {"\xF0\x9F\x8E", u"\uFFFD"},
      {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},
      {"\xF5\x80", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf16(c.utf8), c.want) << c.utf8;
}

TEST(Utf, LoneSurrogatesBecomeReplacements) {
  struct Case { std::u16string utf16; std::string want; };
  // Built from numbers because a u"" literal may not name a surrogate. In the fourth case only the
  // first D83C is alone; the second pairs with DFAE to make U+1F3AE.
  const Case cases[] = {
      {std::u16string(1, char16_t(0xD83C)), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDF2E)), "\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83C), u'x'}, "\xEF\xBF\xBDx"},
      {std::u16string{char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDFAE)}, "\xEF\xBF\xBD\xF0\x9F\x8E\xAE"},
      {std::u16string{char16_t(0xDFAE), char16_t(0xD83C)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.utf16), c.want);
}

TEST(Folders, ExecutableFolderHoldsTheRunningProgram) {
  auto folder = rex::filesystem::GetExecutableFolder();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_TRUE(std::filesystem::exists(folder / "tolva_sdk_tests"));
}

TEST(Folders, UserFolderFollowsXdgDataHome) {
  const char* old_xdg = getenv("XDG_DATA_HOME");
  const char* old_home = getenv("HOME");
  // Copied before the loop, as setenv and unsetenv may invalidate what getenv returned. Afterwards
  // the old pointers are only tested for null.
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  struct Case { const char* xdg; const char* home; const char* want; };
  // An empty or relative XDG_DATA_HOME counts as unset, and the folder then comes from HOME.
  const Case cases[] = {
      {"/data/share", "/home/p", "/data/share"},
      {nullptr, "/home/p", "/home/p/.local/share"},
      {"", "/home/p", "/home/p/.local/share"},
      {"relative/share", "/home/p", "/home/p/.local/share"},
  };
  for (const auto& c : cases) {
    c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(rex::filesystem::GetUserFolder(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
  // A variable that was unset is unset again rather than left empty. The loop uses EXPECT, not
  // ASSERT, so a failed case still gets here.
  old_xdg ? setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
