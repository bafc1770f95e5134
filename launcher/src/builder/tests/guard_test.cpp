#include "builder/guard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "builder/build.h"
#include "builder/tests/fixture_kit.h"
#include "host_env/command.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Another process's try of the same lock, as flock(1) takes it: 0 when it got it.
int other_process_try(const fs::path& runtime) {
  auto out = os::Command("flock").args(std::vector<std::string>{"-n", lock_file(runtime).string(), "true"}).output();
  EXPECT_TRUE(out) << out.error();
  return out ? out->status.code.value_or(-1) : -1;
}

// A holder in another process: it has the lock once it has printed its line.
os::Child holder(const fs::path& runtime) {
  // One process from the lock to its end: the shell becomes the sleep.
  auto child = os::Command("sh")
                   .args(std::vector<std::string>{"-c", "exec 9>>\"$0\" && flock 9 && echo held && exec sleep 600",
                                                  lock_file(runtime).string()})
                   .stdout_to(os::Stdio::pipe)
                   .spawn();
  EXPECT_TRUE(child) << child.error();
  char c = 0;
  while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') {
  }
  return *std::move(child);
}

TEST(RuntimeGuard, HasOneHolderAtATimeInThisProcessAndAcrossProcesses) {
  TempDir dir;
  const fs::path runtime = dir.path / "data/runtime";
  {
    // The data folder may not exist yet on a first start.
    auto first = RuntimeGuard::take(runtime);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(fs::is_regular_file(dir.path / "data/runtime.lock"));
    auto second = RuntimeGuard::take(runtime);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().busy);
    EXPECT_EQ(other_process_try(runtime), 1);
    // A folder named with a trailing slash is the same folder.
    EXPECT_FALSE(RuntimeGuard::take(dir.path / "data/runtime/"));
  }
  EXPECT_EQ(other_process_try(runtime), 0);

  auto other = holder(runtime);
  auto refused = RuntimeGuard::take(runtime);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().busy);
  // Killed, as a crash or the player would: the kernel lets it go.
  other.kill();
  (void)other.wait();
  EXPECT_TRUE(RuntimeGuard::take(runtime));
}

TEST(RuntimeGuard, StaysWithItsHolderAndNotWithTheProgramsItStarts) {
  TempDir dir;
  const fs::path runtime = dir.path / "runtime";
  std::optional<os::Child> child;
  {
    auto guard = RuntimeGuard::take(runtime);
    ASSERT_TRUE(guard);
    auto started = os::Command("sleep").arg("600").spawn();
    ASSERT_TRUE(started) << started.error();
    child.emplace(*std::move(started));
  }
  // A compiler or a game that outlives the build must not keep the folder.
  EXPECT_TRUE(RuntimeGuard::take(runtime));
  child->kill();
  (void)child->wait();
}

TEST(RuntimeGuard, ACutShortInstallIsLeftAloneWhileAnotherHolderIsAtWork) {
  TempDir dir;
  const fs::path runtime = dir.path / "runtime";
  // Another process's install between its two renames: only runtime.next is there.
  testing::write_text(next_folder(runtime) / "tolva", "new");
  {
    auto other = holder(runtime);
    recover(runtime);
    EXPECT_FALSE(fs::exists(runtime));
    EXPECT_TRUE(fs::exists(next_folder(runtime) / "tolva"));
    other.kill();
    (void)other.wait();
  }
  // With its holder gone, it was cut short: the next start repairs it.
  recover(runtime);
  EXPECT_EQ(testing::read_text(runtime / "tolva"), "new");
}

// Games share the folder; a build, an install or the repair needs it alone,
// and is told whether games or another of them hold it.
TEST(RuntimeGuard, GamesShareItAndKeepABuildOut) {
  TempDir dir;
  const fs::path runtime = dir.path / "runtime";
  {
    auto game = RuntimeGuard::take(runtime, true);
    auto other_game = RuntimeGuard::take(runtime, true);
    ASSERT_TRUE(game && other_game);
    auto build = RuntimeGuard::take(runtime);
    ASSERT_FALSE(build);
    EXPECT_TRUE(build.error().busy);
    EXPECT_TRUE(build.error().game);
    EXPECT_EQ(other_process_try(runtime), 1);
  }
  auto build = RuntimeGuard::take(runtime);
  ASSERT_TRUE(build);
  auto game = RuntimeGuard::take(runtime, true);
  ASSERT_FALSE(game);
  EXPECT_TRUE(game.error().busy);
  auto second = RuntimeGuard::take(runtime);
  ASSERT_FALSE(second);
  EXPECT_FALSE(second.error().game);
}

TEST(RuntimeGuard, AFolderThatCannotHoldTheLockFileIsAFailureNotABusyFolder) {
  TempDir dir;
  testing::write_text(dir.path / "file", "");
  auto refused = RuntimeGuard::take(dir.path / "file/runtime");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().busy);
  EXPECT_NE(refused.error().text.find("runtime.lock"), std::string::npos) << refused.error().text;
}

}  // namespace
}  // namespace tolva::builder
