/*
 * Checks the cutting rules on a small made-up changelog and on single texts, then checks that the
 * built-in changelog keeps the layout those rules rely on. The first tests pass kChangelog
 * explicitly, so they do not depend on the real release notes.
 */
#include "release_notes/release_notes.h"

#include <gtest/gtest.h>

namespace tolva::release_notes {
namespace {

using Items = std::vector<std::string>;

// The 0.7.0 heading ends in spaces and "\r", and its section holds lines that only resemble a
// heading: "### Details", "##", "#Not a heading" and an indented one. 0.6.0 has prose but no item.
constexpr std::string_view kChangelog =
    "# Tolva Launcher changelog\n"
    "\n"
    "Newest first.\n"
    "\n"
    "## 0.7.0   \r\n"
    "\n"
    "- Adds a thing\n"
    "  that spans\n"
    "  three lines.\n"
    "- Fixes another.\n"
    "### Details\n"
    "##\n"
    "#Not a heading\n"
    "- Still in 0.7.0.\n"
    "\n"
    " ## 0.6.0\n"
    "- Under an indented heading, so still in 0.7.0.\n"
    "## 0.6.0\n"
    "Only prose here.\n"
    "## 0.5.0\n"
    "\n"
    "- The earliest release.\n";

TEST(NotesFor, TakesTheSectionUpToTheNextSecondLevelHeading) {
  // The blank line under the heading is the first body line, hence the leading "\n". The text's
  // last "\n" adds no further line.
  EXPECT_EQ(notes_for("0.5.0", kChangelog), "\n- The earliest release.");
  EXPECT_EQ(notes_for("0.6.0", kChangelog), "Only prose here.");
  EXPECT_EQ(notes_for("0.4.0", kChangelog), "");
  EXPECT_EQ(notes_for("0.7", kChangelog), "");
}

TEST(ReleaseNotes, GivesTheVersionsItemsOrNothing) {
  EXPECT_EQ(current("0.7.0", kChangelog),
            (ReleaseNotes{"0.7.0",
                          {"Adds a thing that spans three lines.", "Fixes another.", "Still in 0.7.0.",
                           "Under an indented heading, so still in 0.7.0."}}));
  EXPECT_EQ(current("0.5.0", kChangelog), (ReleaseNotes{"0.5.0", {"The earliest release."}}));
  EXPECT_EQ(current("0.6.0", kChangelog), std::nullopt);  // prose only
  EXPECT_EQ(current("9.9.9", kChangelog), std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json(*current("0.5.0", kChangelog)).dump(),
            R"({"version":"0.5.0","items":["The earliest release."]})");
}

TEST(ListItems, CutsDashItemsAndJoinsTheirContinuations) {
  struct Case {
    std::string_view text;
    Items want;
  };
  // A dash needs a space after it: "-    " is an item with empty text, while "-" and "-text" are
  // none. A tab or a single space does not continue an item, but a blank line in between does not
  // end it either.
  const Case cases[] = {
      {"", {}},
      {"  before any item\n- first\n  - not a new item\n", {"first - not a new item"}},
      {"-    \n-\n-text\n* star\n- kept\n", {"", "kept"}},
      {"- a\n\n  after a blank line\n\tby a tab\n one space\n   \n- b\r\n  c\r\n", {"a after a blank line", "b c"}},
      {"Intro prose.\n## Heading\n-  padded  \n", {"padded"}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_items(c.text), c.want) << c.text;
}

TEST(BundledChangelog, FollowsItsLayout) {
  const auto text = bundled_changelog();
  EXPECT_TRUE(text.starts_with("# Tolva Launcher changelog\n\n"));
  EXPECT_TRUE(text.ends_with("\n"));
  auto first = text.find("\n## ");
  ASSERT_NE(first, std::string_view::npos);
  // Skips the 4 characters of "\n## ". With first at 30 and the next "\n" at 39, it takes 39 - 30
  // - 4 = 5 characters from 34, enough for "0.7.0".
  auto version = text.substr(first + 4, text.find('\n', first + 1) - first - 4);
  EXPECT_TRUE(current(version).has_value()) << version;
}

}  // namespace
}  // namespace tolva::release_notes
