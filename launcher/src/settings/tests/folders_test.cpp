/*
 * Checks how the launcher's folders follow from environment variables and how a path is opened
 * through xdg-open. The folder tests pass a map-backed lookup, so the variables of the test
 * process don't matter to them. The reveal tests change the real environment, because the opener
 * is a child process: they put a script in its place on PATH and read the log it appends to.
 */
#include "settings/folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixture.h"
#include "settings/reveal.h"

namespace tolva::settings {
namespace {

using namespace testing;

TEST(DataDir, FollowsTheXdgDataHome) {
  struct Case {
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> want;
  };
  // A relative XDG_DATA_HOME is passed over: "relative" with HOME=/home/ada gives
  // /home/ada/.local/share/com.dunmere3tolva.launcher. HOME has to be absolute too, so "home"
  // alone is an error and not a folder under the current directory.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/ada"}}, "/xdg/com.dunmere3tolva.launcher"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/ada"}},
       "/home/ada/.local/share/com.dunmere3tolva.launcher"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ada"}}, "/home/ada/.local/share/com.dunmere3tolva.launcher"},
      {{{"HOME", "/home/ada"}}, "/home/ada/.local/share/com.dunmere3tolva.launcher"},
      {{{"HOME", "home"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto folder = data_dir(env_of(c.vars));
    if (c.want) {
      EXPECT_EQ(folder, fs::path(*c.want));
    } else {
      ASSERT_FALSE(folder);
      EXPECT_TRUE(folder.error().starts_with("the launcher's data folder can't be found")) << folder.error();
    }
  }
}

TEST(DataDir, PlacesTheLaunchersEntriesWithoutCreatingThem) {
  TempDir dir;
  const Env env = env_of({{"XDG_DATA_HOME", dir.path().string()}, {"HOME", "/home/ada"}});
  const fs::path data = dir / "com.dunmere3tolva.launcher";
  const auto paths = settings_paths(env);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->runtime_settings, data / "runtime/tolva.toml");
  EXPECT_EQ(paths->launcher_file, data / "launcher.toml");
  EXPECT_EQ(paths->default_saves, fs::path("/home/ada/Documents/Games Saves/Dunmere3-Tolva"));
  EXPECT_EQ(achievements_dir(env), data / "achievements");
  EXPECT_EQ(cache_dir(env), data / "cache");
  EXPECT_EQ(work_dir(env, "0123abcd"), data / "build/0123abcd");
  // A work folder has to stay below data/build. "a/../../b" begins inside it but comes down to
  // ../b, so it is refused like "../escape".
  for (const char* name : {"/etc", "../escape", "a/../../b", ""}) EXPECT_FALSE(work_dir(env, name)) << name;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});

  EXPECT_FALSE(settings_paths(env_of({})));
  EXPECT_FALSE(cache_dir(env_of({})));
}

TEST(DefaultSavesFolder, UsesHomeThenUserProfileThenRoot) {
  EXPECT_EQ(default_saves_folder(env_of({{"HOME", "/h"}, {"USERPROFILE", "/p"}})),
            fs::path("/h/Documents/Games Saves/Dunmere3-Tolva"));
  EXPECT_EQ(default_saves_folder(env_of({{"USERPROFILE", "/p"}})), fs::path("/p/Documents/Games Saves/Dunmere3-Tolva"));
  EXPECT_EQ(default_saves_folder(env_of({})), fs::path("/Documents/Games Saves/Dunmere3-Tolva"));
}

// Sets a variable of this process for the scope; the opener is looked up on
// the launcher's own PATH like every child's program.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; string literals do.
  // The old value is copied before setenv can overwrite it.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set before; the destructor then removes it instead of leaving
  // it set to nothing.
  std::optional<std::string> old_;
};

TEST(Reveal, OpensTheFolderOfAPathInTheHostEnvironment) {
  TempDir dir;
  const fs::path log = dir / "opened.log";
  // Logs the argument count, the first argument, MARK and APPDIR. ${MARK-unset} prints "unset"
  // only for a variable that does not exist.
  write_file(dir / "bin/xdg-open",
             "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$#\" \"$1\" \"${MARK-unset}\" \"${APPDIR-unset}\" >> '" +
                 log.string() + "'\n");
  fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
  const std::string inside_image = (dir / "image/lib").string();
  const ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  const ScopedEnv mark("MARK", inside_image);

  ASSERT_TRUE(reveal("/var/log/build.log"));
  ASSERT_TRUE(reveal("/"));
  ASSERT_TRUE(reveal("relative.txt"));
  // The log is read straight after the calls, which relies on reveal returning only once the
  // script has written its line. A file is shown by its parent folder, "/" stands for itself, and
  // a bare name without a parent is passed as it is.
  EXPECT_EQ(read_file(log), "1|/var/log|" + inside_image + "|unset\n" + "1|/|" + inside_image + "|unset\n" +
                                "1|relative.txt|" + inside_image + "|unset\n");

  // Run from an application image, the opener must not see the variables
  // that point into it.
  fs::remove(log);
  // MARK holds image/lib, which lies under this APPDIR, so both are dropped for the child.
  const ScopedEnv appdir("APPDIR", (dir / "image").string());
  ASSERT_TRUE(reveal("/var/log/build.log"));
  EXPECT_EQ(read_file(log), "1|/var/log|unset|unset\n");
}

TEST(Reveal, FailsWhenTheOpenerCantStart) {
  TempDir dir;
  const ScopedEnv path("PATH", dir.path().string());
  const auto opened = reveal("/tmp/x");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("cannot start xdg-open: No such file or directory")) << opened.error();
}

}  // namespace
}  // namespace tolva::settings
