/*
 * Checks is_inside on pairs of path texts, absolute and relative, most of them with no such file
 * on disk: the answer comes from the names alone.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

namespace {

using tolva::common::is_inside;

TEST(IsInside, ComparesWholeNamesOfTheNormalForm) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // A folder counts as inside itself. Names are compared whole, so /a/bc is not in /a/b although
  // the text starts alike. Dots are resolved first: a/../../b becomes ../b, which has left a. An
  // absolute and a relative path never match here, nor does an empty one.
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b/c", "/a/b", true},
      {"/a/b/c/d", "/a/b/", true},
      {"/a/b/", "/a/b", true},
      {"/a//b///c", "/a/b", true},
      {"/a/./b/c", "/a/b", true},
      {"/a/bc", "/a/b", false},
      {"/a/b", "/a/bc", false},
      {"/a", "/a/b", false},
      {"/a/b/../c", "/a/b", false},
      {"/a/b/../b/c", "/a/b", true},
      {"/a/b/c/..", "/a/b", true},
      {"/a/b/c/../..", "/a/b", false},
      {"/..", "/", true},
      {"/x", "/", true},
      {"a/b", "a", true},
      {"a", "a/b", false},
      {"./a/b", "a", true},
      {"a/../../b", "a", false},
      {"../a", "..", true},
      {"../../a", "..", false},
      {"../a/b", "../a", true},
      {"a", ".", true},
      {"../a", ".", false},
      {"/a", ".", false},
      {"a", "/", false},
      {"/a", "a", false},
      {"", "/a", false},
      {"/a", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

}  // namespace
