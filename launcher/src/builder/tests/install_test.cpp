/*
 * Checks how a new runtime folder takes the place of the current one, and how a swap that was cut
 * short is put right. The tests lay out the folders by hand, call install, recover or
 * move_player_files, and look at what is left on disk. The tolva file holds a different word in
 * each folder, so reading it afterwards tells which folder won. tolva.toml and logs stand for the
 * player's files, which must outlive the swap.
 */
#include "builder/build.h"

#include <gtest/gtest.h>

#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A runtime folder as a build leaves it: the program, and the player's files
// when `player` is set.
void runtime_folder(const fs::path& dir, const std::string& program, bool player = false) {
  write_text(dir / "tolva", program);
  if (player) {
    write_text(dir / "tolva.toml", "language = \"fr\"\n");
    write_text(dir / "logs/tolva.log", "last run\n");
  }
}

// Compares with the exact bytes that runtime_folder writes when player is set, so the two must
// change together.
void expect_players_files(const fs::path& runtime) {
  EXPECT_EQ(read_text(runtime / "tolva.toml"), "language = \"fr\"\n");
  EXPECT_EQ(read_text(runtime / "logs/tolva.log"), "last run\n");
}

TEST(Recover, LeavesACompleteRuntimeFolderWithThePlayersFiles) {
  struct Case {
    const char* name;
    bool next, next_has_program, old, runtime;
    const char* program;  // what "tolva" is afterwards
  };
  // A next folder wins only if it holds the program; otherwise the old folder is put back. A
  // runtime folder that is in place keeps its program, and the old one gives up just the player's
  // files. In "both, next complete" the two are joined: the program comes from next, the player's
  // files from old.
  const Case cases[] = {
      {"next only", true, true, false, false, "new"},
      {"old only", false, false, true, false, "old"},
      {"both, next complete", true, true, true, false, "new"},
      {"both, next without the program", true, false, true, false, "old"},
      {"runtime and old", false, false, true, true, "current"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto runtime = dir.path / "runtime";
    // A next folder without the program gets a single other file, so it exists and is not empty
    // but cannot serve as a runtime.
    if (c.next) c.next_has_program ? runtime_folder(next_folder(runtime), "new") : write_text(next_folder(runtime) / "part", "");
    // Only the old folder gets the player's files, so finding them in runtime later shows that
    // they were carried over.
    if (c.old) runtime_folder(old_folder(runtime), "old", true);
    if (c.runtime) runtime_folder(runtime, "current");
    recover(runtime);
    EXPECT_EQ(read_text(runtime / "tolva"), c.program);
    if (c.old) expect_players_files(runtime);
    EXPECT_FALSE(fs::exists(old_folder(runtime)));
  }
}

// recover must not create a runtime folder where there was none, and must leave one alone that has
// neither a next nor an old folder beside it.
TEST(Recover, WithNothingToRepairChangesNothing) {
  TempDir dir;
  recover(dir.path / "runtime");
  EXPECT_FALSE(fs::exists(dir.path / "runtime"));
  runtime_folder(dir.path / "runtime", "current", true);
  recover(dir.path / "runtime");
  expect_players_files(dir.path / "runtime");
}

TEST(Install, SwapsTheNewFolderInAndKeepsThePlayersFiles) {
  TempDir dir;
  auto runtime = dir.path / "runtime";
  runtime_folder(runtime, "old", true);
  runtime_folder(next_folder(runtime), "new");
  ASSERT_TRUE(install(next_folder(runtime), runtime));
  EXPECT_EQ(read_text(runtime / "tolva"), "new");
  // The new folder came without the player's files, so they can only have come from the folder
  // that was swapped out.
  expect_players_files(runtime);
  EXPECT_FALSE(fs::exists(old_folder(runtime)));
  EXPECT_FALSE(fs::exists(next_folder(runtime)));

  // A first install has nothing to swap out.
  TempDir fresh;
  runtime_folder(next_folder(fresh.path / "runtime"), "new");
  ASSERT_TRUE(install(next_folder(fresh.path / "runtime"), fresh.path / "runtime"));
  EXPECT_EQ(read_text(fresh.path / "runtime/tolva"), "new");
}

// An earlier swap cut short, with nobody starting the launcher since
// (tolva-build run again): before its two renames are done or between them.
TEST(Install, RepairsAnEarlierInterruptedSwapFirst) {
  // In both rounds the player's files lie only in the old folder. install must bring them out
  // before that folder goes, even when a current runtime without them stands in between.
  for (const bool runtime_there : {true, false}) {
    SCOPED_TRACE(runtime_there ? "runtime and old" : "old only");
    TempDir dir;
    auto runtime = dir.path / "runtime";
    runtime_folder(old_folder(runtime), "oldest", true);
    if (runtime_there) runtime_folder(runtime, "current");
    // Between the renames the next start would take the launcher's own next folder.
    auto next = runtime_there ? dir.path / "staged" : next_folder(runtime);
    runtime_folder(next, "new");
    ASSERT_TRUE(install(next, runtime));
    EXPECT_EQ(read_text(runtime / "tolva"), "new");
    expect_players_files(runtime);
    EXPECT_FALSE(fs::exists(old_folder(runtime)));
    EXPECT_FALSE(fs::exists(next));
  }
}

TEST(Install, ThePlayersFilesReplaceTheKitsCopiesSoTheOldFolderGoes) {
  TempDir dir;
  auto runtime = dir.path / "runtime";
  runtime_folder(runtime, "old", true);
  runtime_folder(next_folder(runtime), "new");
  write_text(next_folder(runtime) / "tolva.toml", "shipped\n");
  write_text(next_folder(runtime) / "logs/kit.txt", "shipped\n");
  ASSERT_TRUE(install(next_folder(runtime), runtime));
  expect_players_files(runtime);
  // The player's logs folder takes the place of the shipped one whole. The two are not merged, so
  // a file that only the kit had in logs is gone.
  EXPECT_FALSE(fs::exists(runtime / "logs/kit.txt"));
  EXPECT_FALSE(fs::exists(old_folder(runtime)));
  // The next swap finds nothing in its way.
  runtime_folder(next_folder(runtime), "newer");
  write_text(next_folder(runtime) / "tolva.toml", "shipped\n");
  ASSERT_TRUE(install(next_folder(runtime), runtime));
  EXPECT_EQ(read_text(runtime / "tolva"), "newer");
  expect_players_files(runtime);
  EXPECT_FALSE(fs::exists(old_folder(runtime)));
}

// Goes by whole entries at the top of the folder. new already has a logs folder, so old/logs stays
// where it is, although new/logs has no tolva.log; tolva.toml is missing from new and is moved.
TEST(MovePlayerFiles, MovesOnlyWhatTheNewFolderLacks) {
  TempDir dir;
  runtime_folder(dir.path / "old", "old", true);
  write_text(dir.path / "new/logs/other.log", "new log\n");
  move_player_files(dir.path / "old", dir.path / "new");
  EXPECT_EQ(read_text(dir.path / "new/tolva.toml"), "language = \"fr\"\n");
  EXPECT_FALSE(fs::exists(dir.path / "old/tolva.toml"));
  EXPECT_TRUE(fs::exists(dir.path / "old/logs/tolva.log"));
  EXPECT_FALSE(fs::exists(dir.path / "new/logs/tolva.log"));
  move_player_files(dir.path / "missing", dir.path / "new");  // errors are ignored
}

}  // namespace
}  // namespace tolva::builder
