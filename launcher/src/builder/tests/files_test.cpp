#include "builder/files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::ranges::sort(names);
  return names;
}

// The folder is gone as the call returns; its files, and those of such
// folders an earlier process left, go in the background. Nothing else beside
// it, and nothing a link inside it leads to, is touched.
TEST(RemoveLater, TakesTheFolderAwayAtOnceWithTheLeftoversOfEarlierOnes) {
  TempDir dir;
  const fs::path parent = dir.path / "generated", folder = parent / "default";
  write_text(folder / "a.cpp", "a");
  write_text(folder / "sub/b.cpp", "b");
  write_text(dir.path / "outside/keep.txt", "keep");
  fs::create_directory_symlink(dir.path / "outside", folder / "link");
  write_text(parent / ".default.removed-Ab12Cd/stale.cpp", "stale");
  for (const char* other : {"other/x", ".default.kept/x", "default.removed-Ab12Cd/x", ".objects.removed-Ab12Cd/x"})
    write_text(parent / other, "not this one's");

  remove_later(folder);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  finish_removals();
  EXPECT_EQ(names_in(parent),
            (std::vector<std::string>{".default.kept", ".objects.removed-Ab12Cd", "default.removed-Ab12Cd", "other"}));
  EXPECT_EQ(read_text(dir.path / "outside/keep.txt"), "keep");

  // Nothing there to take away: the leftovers still go, and a file goes at once.
  write_text(parent / ".default.removed-Zz99Yy/stale.cpp", "stale");
  remove_later(folder);
  write_text(folder, "a file");
  remove_later(folder);
  EXPECT_FALSE(fs::exists(folder));
  finish_removals();
  EXPECT_FALSE(fs::exists(parent / ".default.removed-Zz99Yy"));
}

TEST(WriteFile, LeavesExactlyTheNewBytesOverAnyOldFile) {
  TempDir dir;
  const fs::path file = dir.path / "obj.key";
  for (const std::string bytes : {"a longer old key", "same length key!", "short", "", "new"}) {
    ASSERT_TRUE(write_file(file, bytes));
    EXPECT_EQ(read_text(file), bytes);
  }
  EXPECT_FALSE(write_file(dir.path / "missing/obj.key", "x"));
}

}  // namespace
}  // namespace tolva::builder
