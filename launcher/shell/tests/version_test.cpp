/*
 * Checks parse_version() and the comparison of its results: which texts parse, what the parts hold
 * and how versions order.
 */
#include "shell/version.h"

#include <gtest/gtest.h>

namespace tolva::shell {
namespace {

TEST(ParseVersion, ReadsThreeNumbersAndRejectsMalformedText) {
  auto v = parse_version("0.6.14");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 6u);
  EXPECT_EQ(v->patch, 14u);
  auto pre = parse_version("1.2.3-rc.1+build.5");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->pre, "rc.1");
  EXPECT_EQ(pre->build, "build.5");
  // Leading zeros are refused in the numbers and in a numeric pre-release part, as is an empty
  // pre-release.
  for (const char* bad : {"", "0.6", "0.6.14.1", "01.2.3", "1.2.x", "1..3", "1.2.3-", "1.2.3-01", " 1.2.3", "v1.2.3"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(ParseVersion, OrdersBySemanticPrecedence) {
  const char* ascending[] = {"0.6.9",       "0.6.14-alpha", "0.6.14-alpha.1", "0.6.14-alpha.beta",
                             "0.6.14-beta", "0.6.14-beta.2", "0.6.14-beta.11", "0.6.14",
                             "0.6.15",      "0.10.0",        "1.0.0"};
  // Comparing neighbours covers the whole list. beta.2 before beta.11 needs numeric comparison; as
  // text, "11" would come first.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(*parse_version(ascending[i]), *parse_version(ascending[i + 1])) << ascending[i];
  // Build metadata takes no part in equality.
  EXPECT_EQ(*parse_version("0.6.14+a"), *parse_version("0.6.14+b"));
}

}  // namespace
}  // namespace tolva::shell
