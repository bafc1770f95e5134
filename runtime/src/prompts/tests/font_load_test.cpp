// The legend font's one-way state: each step below depends on the one before,
// so they run in one test of their own program.
#include <gtest/gtest.h>

#include <fstream>

#include "font_files.h"
#include "prompts/legend_font.h"

namespace tolva::prompts {
namespace {

using testing::Box;
using testing::TestFolder;
using testing::TtfBuilder;
using testing::TtfGlyph;

TEST(LoadLegendFont, RefusesWhatIsNoUsableFontThenKeepsTheFirstGoodOne) {
  const auto dir = TestFolder();
  std::ofstream(dir / "empty.ttf");
  std::ofstream(dir / "text.ttf") << "this is not a font, only some words of text";
  TtfBuilder no_outline(TtfGlyph{{}, 500});
  no_outline.Map('H', no_outline.Add(TtfGlyph{{}, 600}));
  no_outline.Write(dir / "no_outline.ttf");
  TtfBuilder below(TtfGlyph{{}, 500});
  below.Map('H', below.Add(TtfGlyph{{Box(0, -300, 400, 0)}, 600}));
  below.Write(dir / "below_baseline.ttf");
  // Only the missing-glyph box, outlined, and no letters.
  TtfBuilder no_letters(TtfGlyph{{Box(0, 0, 400, 700)}, 500});
  no_letters.Write(dir / "no_letters.ttf");

  std::filesystem::create_directory(dir / "folder.ttf");
  for (const char* name :
       {"missing.ttf", "empty.ttf", "text.ttf", "no_outline.ttf", "below_baseline.ttf", "no_letters.ttf", "folder.ttf"}) {
    EXPECT_FALSE(LoadLegendFont((dir / name).string())) << name;
    EXPECT_FALSE(HasLegendFont()) << name;
  }
  EXPECT_TRUE(TextCoverage("H", 12).empty());

  EXPECT_TRUE(LoadLegendFont(testing::LegendFontPath()));
  EXPECT_TRUE(HasLegendFont());
  EXPECT_FALSE(TextCoverage("H", 12).empty());
  EXPECT_TRUE(LoadLegendFont((dir / "missing.ttf").string()));
  EXPECT_TRUE(LoadLegendFont((dir / "text.ttf").string()));
  EXPECT_TRUE(HasLegendFont());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolva::prompts
