/*
 * Tests the list of changes with made-up environments, the path filter on its own, and finally a
 * real child started with the changes applied. host_changes takes its entries as an argument, so
 * only the last test has to touch the process environment. That test also checks that this
 * process's variables stay as they were.
 */
#include "host_env/host_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolva::host_env {
namespace {

using Changes = std::vector<EnvChange>;

TEST(HostChanges, LeavesTheEnvironmentAloneWithoutAnApplicationFolder) {
  EXPECT_EQ(host_changes({"PATH=/usr/bin", "GTK_THEME=Adwaita"}), Changes{});
  // With APPDIR empty there is no image folder to compare with, so even OWD, otherwise always
  // removed, stays.
  EXPECT_EQ(host_changes({"APPDIR=", "PATH=/tmp/app/bin:/usr/bin", "OWD=/home"}), Changes{});
}

TEST(HostChanges, DropsTheImageFoldersFromEveryVariable) {
  // The two optionals give three outcomes: the outer one empty means no change, the inner one
  // empty means removal, and a text is the new value.
  struct Case {
    std::string entry;
    std::optional<std::optional<std::string>> want;  // nullopt: untouched
  };
  // NEIGHBOUR shares the letters of "/tmp/app" but not the folder: "/tmp/apple" and
  // "/tmp/app-data" lie beside it, so a plain text prefix test would fail here.
  const Case cases[] = {
      {"PATH=/tmp/app/usr/bin:/usr/bin", std::optional<std::string>("/usr/bin")},
      {"LD_LIBRARY_PATH=/tmp/app/usr/lib", std::optional<std::string>()},
      {"APPDIR=/tmp/app", std::optional<std::string>()},
      {"XDG_DATA_DIRS=/usr/share:/tmp/app/share:/usr/local/share",
       std::optional<std::string>("/usr/share:/usr/local/share")},
      {"SOME_FILE=/tmp/app/etc/config.ini", std::optional<std::string>()},
      {"NEIGHBOUR=/tmp/apple/bin:/tmp/app-data", std::nullopt},
      {"GTK_THEME=Adwaita:dark", std::optional<std::string>()},
      {"OWD=/home/player", std::optional<std::string>()},
      {"ARGV0=tolva", std::optional<std::string>()},
      {"APPIMAGE=/home/player/tolva.AppImage", std::optional<std::string>()},
      {"HOME=/home/player", std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env{"APPDIR=/tmp/app"};
    // The APPDIR case is already in the environment; adding it again would yield two removals
    // where one is expected.
    if (!c.entry.starts_with("APPDIR=")) env.push_back(c.entry);
    auto changes = host_changes(env);
    auto name = c.entry.substr(0, c.entry.find('='));
    // Every run also reports the removal of APPDIR, so only changes to the variable of this case
    // are kept.
    std::erase_if(changes, [&](const EnvChange& ch) { return ch.first != name; });
    if (!c.want) {
      EXPECT_TRUE(changes.empty()) << c.entry;
    } else {
      ASSERT_EQ(changes.size(), 1u) << c.entry;
      EXPECT_EQ(changes[0].second, *c.want) << c.entry;
    }
  }
}

TEST(HostChanges, TreatsATrailingSlashOnTheFolderAsTheSameFolder) {
  // The expected list is in environment order, with APPDIR ahead of PATH.
  EXPECT_EQ(host_changes({"APPDIR=/tmp/app/", "PATH=/tmp/app/bin:/bin"}),
            (Changes{{"APPDIR", std::nullopt}, {"PATH", "/bin"}}));
}

TEST(WithoutAppdirPaths, KeepsTheOrderOfTheOthers) {
  using P = std::vector<std::filesystem::path>;
  // The folder itself is dropped as well as what lies below it.
  EXPECT_EQ(without_appdir_paths(P{"/c", "/tmp/app", "/a", "/tmp/app/x", "/b"}, "/tmp/app"),
            (P{"/c", "/a", "/b"}));
}

TEST(UseHostEnv, TheChildSeesTheHostEnvironmentAndTheLauncherKeepsItsOwn) {
  ::setenv("APPDIR", "/tmp/tolva-image", 1);
  ::setenv("TOLVA_TEST_LIBS", "/tmp/tolva-image/lib:/usr/lib", 1);
  ::setenv("GTK_THEME", "Adwaita", 1);
  os::Command c("/bin/sh");
  c.arg("-c").arg("echo \"${APPDIR-unset}|$TOLVA_TEST_LIBS|${GTK_THEME-unset}\"");
  // use_host_env reads the process environment during this call, so the variables have to be set
  // before it.
  auto out = use_host_env(c).output();
  ::unsetenv("APPDIR");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "unset|/usr/lib|unset\n");
  // Checked while the variable is still set, to show that the shortened value reached only the
  // child.
  EXPECT_STREQ(std::getenv("TOLVA_TEST_LIBS"), "/tmp/tolva-image/lib:/usr/lib");
  ::unsetenv("TOLVA_TEST_LIBS");
  ::unsetenv("GTK_THEME");

  // APPDIR is unset by now, so there is nothing to change and the child inherits HOME as it is.
  os::Command plain("/bin/sh");
  plain.arg("-c").arg("echo \"$HOME\"");
  auto same = use_host_env(plain).output();
  ASSERT_TRUE(same);
  EXPECT_EQ(same->out, std::string(std::getenv("HOME")) + "\n");
}

}  // namespace
}  // namespace tolva::host_env
