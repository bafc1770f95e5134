// The commands that change the saves, while a game of another process holds
// the saves folder: refused, and nothing changes.
#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "saves/backups.h"
#include "saves/folder_operations.h"
#include "saves/status_operations.h"
#include "saves/tests/fixture.h"

namespace tolva::saves {
namespace {

using namespace testing;
using json = nlohmann::ordered_json;
using Tree = std::map<std::string, std::string>;

json io(const std::string& detail) { return {{"kind", "io"}, {"detail", detail}}; }

TEST(SavesLockOfAnotherGame, RefusesEveryChangeOfItsSavesAndLetsReadingGoOn) {
  Launcher launcher;
  add_save(launcher.content(), "Slot1");
  const auto backup = commands::create_save_backup(launcher.app);
  ASSERT_TRUE(backup);
  const std::string id = (*backup)["id"];
  const fs::path elsewhere = launcher.root / "elsewhere";
  fs::create_directories(elsewhere);
  // Each folder a change touches: the current one, and the new one of a move.
  for (const fs::path& held : {launcher.saves(), elsewhere}) {
    auto game = common::take_saves_lock(held);
    ASSERT_TRUE(game);
    const Tree before = tree(launcher.root.path());
    const std::string close_first = "the game is running: close it first";
    struct Case {
      const char* name;
      commands::Answer answer;
      json want;
    };
    const Case cases[] = {
        {"reset", commands::reset_saves(launcher.app, false), io(close_first)},
        {"repair", commands::repair_saves(launcher.app, false), io(close_first)},
        {"restore", commands::restore_save_backup(launcher.app, false, id), io(close_first)},
        {"move", commands::change_saves_folder(launcher.app, false, elsewhere.string(), true), io("the game is running")},
    };
    for (const auto& c : cases) {
      // The move is refused for either folder; the others only for the saves folder.
      if (held == elsewhere && std::string_view(c.name) != "move") {
        EXPECT_TRUE(c.answer) << c.name;
        continue;
      }
      ASSERT_FALSE(c.answer) << c.name;
      EXPECT_EQ(c.answer.error(), c.want) << c.name;
    }
    if (held == elsewhere) continue;
    EXPECT_EQ(tree(launcher.root.path()), before);
    EXPECT_TRUE(commands::get_save_status(launcher.app));
    EXPECT_TRUE(commands::create_save_backup(launcher.app));
  }
}

TEST(SavesLockOfAnotherGame, IsFreedOnceAChangeIsDone) {
  Launcher launcher;
  add_save(launcher.content(), "Slot1");
  ASSERT_TRUE(commands::reset_saves(launcher.app, false));
  // Freed once the command is done: a game may start again.
  EXPECT_TRUE(common::take_saves_lock(launcher.saves()));
  // A saves folder that does not exist yet has no game on it.
  Launcher fresh;
  EXPECT_TRUE(commands::change_saves_folder(fresh.app, false, (fresh.root / "new").string(), false));
}

}  // namespace
}  // namespace tolva::saves
