#include "common/folder_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolva::common::kSavesLockName;
using tolva::common::lock_file;
using tolva::common::take_saves_lock;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "tolva-lock-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code remove_all does not throw on a file system error, which would end the
    // program from a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The stand-in locks of a test go into its own runtime folder.
struct RuntimeFolder {
  std::string before;
  // Tells a variable that was unset from one set to "", so that each is put back as it was.
  bool had;
  explicit RuntimeFolder(const fs::path& dir) {
    const char* now = std::getenv("XDG_RUNTIME_DIR");
    had = now != nullptr;
    if (had) before = now;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (had) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
};

// Whether another process can take the folder's lock now: its answer, as an exit status.
int other_process_takes(const fs::path& folder) {
  // The child exits with 0 when it got the lock, 1 when the lock was busy and 2 on another error;
  // -1 means it did not exit normally. It leaves through _exit, so it runs neither the parent's
  // destructors nor the rest of the tests, and a lock it took ends with it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto lock = take_saves_lock(folder);
    ::_exit(lock ? 0 : lock.error().busy ? 1 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SavesLock, HasOneHolderForEverySpellingOfTheFolderAndGoesWithIt) {
  TempDir dir;
  const fs::path saves = dir.path / "saves";
  fs::create_directories(saves);
  fs::create_directory_symlink(saves, dir.path / "link");
  {
    auto held = take_saves_lock(saves);
    ASSERT_TRUE(held) << held.error().text;
    EXPECT_FALSE(held->stand_in);
    EXPECT_TRUE(fs::is_regular_file(saves / kSavesLockName));
    for (const fs::path& spelling : {saves, dir.path / "link", dir.path / "link/../saves/."}) {
      // The holder's own process is refused too. Classic fcntl record locks belong to a process
      // and would let this second call through.
      auto again = take_saves_lock(spelling);
      ASSERT_FALSE(again) << spelling;
      EXPECT_TRUE(again.error().busy) << spelling;
    }
    EXPECT_EQ(other_process_takes(dir.path / "link"), 1);
  }
  // The block has dropped the lock, so the child gets it; the child's exit frees it again for the
  // call below.
  EXPECT_EQ(other_process_takes(saves), 0);
  EXPECT_TRUE(take_saves_lock(saves));
}

TEST(SavesLock, AHandedLockOfTheFolderIsAdoptedAndAnyOtherIsNot) {
  TempDir dir;
  fs::create_directories(dir.path / "a");
  fs::create_directories(dir.path / "b");
  auto handed = take_saves_lock(dir.path / "a");
  ASSERT_TRUE(handed);
  // The launcher's lock passes to the game: the game holds it too.
  auto adopted = take_saves_lock(dir.path / "a", handed->lock.fd());
  ASSERT_TRUE(adopted) << adopted.error().text;
  EXPECT_TRUE(adopted->adopted);
  // The adopter has a descriptor of its own, so either holder can close its own without taking the
  // other's away.
  EXPECT_NE(adopted->lock.fd(), handed->lock.fd());
  // A lock of another folder proves nothing about this one.
  auto other = take_saves_lock(dir.path / "b", handed->lock.fd());
  ASSERT_TRUE(other);
  // Folder b was free, so the call succeeds with a fresh lock instead of the handed one. The
  // reverse fails below: a lock of b does not help with a, which is still held.
  EXPECT_FALSE(other->adopted);
  auto refused = take_saves_lock(dir.path / "a", other->lock.fd());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().busy);
  // The lock stays while any holder keeps it.
  handed->lock = {};
  EXPECT_EQ(other_process_takes(dir.path / "a"), 1);
  adopted->lock = {};
  EXPECT_EQ(other_process_takes(dir.path / "a"), 0);
}

TEST(SavesLock, AFolderThatCannotHoldTheLockStillRefusesASecondHolder) {
  TempDir dir;
  RuntimeFolder runtime(dir.path / "run");
  fs::create_directories(dir.path / "run");
  const fs::path saves = dir.path / "saves";
  // No lock file can be made where a folder of that name stands.
  fs::create_directories(saves / kSavesLockName);
  auto held = take_saves_lock(saves);
  ASSERT_TRUE(held) << held.error().text;
  ASSERT_TRUE(held->stand_in);
  // stand_in holds a text that names the lock file used instead, so a message can show where the
  // lock is.
  EXPECT_NE(held->stand_in->find(tolva::common::stand_in_lock_file(saves).string()), std::string::npos)
      << *held->stand_in;
  EXPECT_TRUE(tolva::common::stand_in_lock_file(saves).string().starts_with((dir.path / "run/tolva/").string()));
  EXPECT_EQ(other_process_takes(saves), 1);
  auto again = take_saves_lock(saves);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().busy);
  // The player's folder of that name is left as it was.
  EXPECT_TRUE(fs::is_directory(saves / kSavesLockName));
  EXPECT_TRUE(fs::is_empty(saves / kSavesLockName));
}

TEST(LockFile, SharedHoldersShareAndKeepASoleHolderOut) {
  TempDir dir;
  const fs::path file = dir.path / "runtime.lock";
  // The second argument asks for a sole hold and the third lets the call create the file. With
  // neither, a missing file is an error and stays missing.
  auto missing = lock_file(file, false, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "missing");
  EXPECT_FALSE(fs::exists(file));
  auto sole = lock_file(file, true, true);
  ASSERT_TRUE(sole);
  EXPECT_TRUE(lock_file(file, false, false).error().busy);
  // The sole hold has to go before the shared ones can be taken.
  sole = {};
  auto one = lock_file(file, false, false), two = lock_file(file, false, false);
  EXPECT_TRUE(one && two);
  EXPECT_TRUE(lock_file(file, true, false).error().busy);
}

}  // namespace
