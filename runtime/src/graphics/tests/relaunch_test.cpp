/*
 * Tests how the program starts itself again: spotting the launcher through an environment
 * variable, splitting the raw command line, spawning the new process, and making that process wait
 * for the old one. Parent lookups and sleeps are passed in as functions, so the waiting loop runs
 * without real delays. The environment is shared by the tests, so variables are cleared after use.
 */
#include "relaunch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolva {
namespace {

using ::testing::ElementsAre;

TEST(Relaunch, KnowsTheLauncherOnlyByExactlyOne) {
  const std::pair<std::optional<const char*>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"0", false}, {"true", false}, {"11", false}, {"1 ", false}, {"1", true}};
  for (const auto& [value, want] : cases) {
    if (value) {
      setenv("TOLVA_LAUNCHER", *value, 1);
    } else {
      unsetenv("TOLVA_LAUNCHER");
    }
    EXPECT_EQ(StartedByLauncher(), want) << (value ? *value : "(unset)");
  }
  unsetenv("TOLVA_LAUNCHER");
}

TEST(Relaunch, TakesTheArgumentsAfterTheProgramName) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view cmdline;
    std::vector<std::string> want;
  };
  // The sv suffix keeps the length of each literal; a plain C string would end at the first NUL.
  // An empty argument between two NULs is kept, while the final NUL adds no extra argument.
  const Case cases[] = {
      {"tolva\0"sv, {}},
      {"tolva\0--fullscreen=false\0game dir\0"sv, {"--fullscreen=false", "game dir"}},
      {"tolva\0\0x\0"sv, {"", "x"}},
      {"tolva\0a\0b"sv, {"a", "b"}},  // no final NUL
      {"tolva"sv, {}},
      {""sv, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsFromCmdline(c.cmdline), c.want);
}

TEST(Relaunch, StartsTheProgramWithItsArgumentsUnchangedAndNoShell) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolva-relaunch-XXXXXX").string();
  // mkdtemp writes the chosen name into its argument, so it needs a mutable string.
  const std::string dir = mkdtemp(pattern.data());
  const std::string out = dir + "/out";
  setenv("TOLVA_LAUNCHER", "1", 1);
  setenv(kRelaunchAfterVariable, "999", 1);  // a stale value is replaced
  // The started program is a shell here only to report what it received.
  const std::vector<std::string> args = {
      "-c", "printf '%s|' \"$@\" \"$TOLVA_LAUNCHER\" \"$TOLVA_RELAUNCH_AFTER\" > \"$0\"", out, "two words", "",
      "$(touch " + dir + "/pwned)", "; rm -rf /"};
  pid_t child = 0;
  ASSERT_EQ(SpawnRelaunch("/bin/sh", args, 4242, &child), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "two words||$(touch " + dir + "/pwned)|; rm -rf /|1|4242|");
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
  // A program that cannot be started is reported through the return value.
  EXPECT_NE(SpawnRelaunch(dir + "/missing", {}, 1), 0);
  unsetenv("TOLVA_LAUNCHER");
  unsetenv(kRelaunchAfterVariable);
  std::filesystem::remove_all(dir);
}

TEST(Relaunch, TheNewInstanceWaitsUntilTheOldOneHasGone) {
  // The parent is looked up before each sleep: 77 three times means three sleeps, then 1 ends the
  // loop. The index stops at the last entry, so further looks keep seeing 1.
  std::vector<pid_t> parents = {77, 77, 77, 1};
  std::size_t looks = 0;
  int sleeps = 0;
  WaitWhileParentIs(77, [&] { return parents[std::min(looks++, parents.size() - 1)]; },
                    [&](std::chrono::milliseconds d) {
                      EXPECT_EQ(d.count(), 200);
                      ++sleeps;
                    });
  EXPECT_EQ(sleeps, 3);
  sleeps = 0;
  looks = 0;
  WaitWhileParentIs(55, [&] { return parents[std::min(looks++, parents.size() - 1)]; },
                    [&](std::chrono::milliseconds) { ++sleeps; });
  EXPECT_EQ(sleeps, 0) << "an old instance that has already gone";

  // Without the variable, or with a value that names no process, it returns at once.
  for (const char* value : {static_cast<const char*>(nullptr), "", "abc", "1", "-5", "12x"}) {
    if (value) {
      setenv(kRelaunchAfterVariable, value, 1);
    } else {
      unsetenv(kRelaunchAfterVariable);
    }
    WaitForRelaunchingProcess();
    // The variable is removed even when its value was unusable, so processes started later do not
    // inherit it.
    EXPECT_EQ(std::getenv(kRelaunchAfterVariable), nullptr);
  }
}

}  // namespace
}  // namespace tolva
