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

TEST(Reveal, OpensTheFoldersOfPathsWithTheGivenEnvironment) {
  TempDir dir;
  const fs::path log = dir / "opened.log";
  write_file(dir / "bin/xdg-open",
             "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$MARK\" >> '" + log.string() + "'\n");
  fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
  const std::vector<std::string> env = {"PATH=/nowhere:" + (dir / "bin").string(), "MARK=host"};

  ASSERT_TRUE(reveal("/var/log/build.log", env));
  ASSERT_TRUE(reveal("/", env));
  ASSERT_TRUE(reveal("relative.txt", env));
  EXPECT_EQ(read_file(log), "1|/var/log|host\n1|/|host\n1|relative.txt|host\n");

  const auto missing = reveal("/tmp/x", {"PATH=/nowhere"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot start xdg-open: No such file or directory");
}

}  // namespace
}  // namespace tolva::settings
