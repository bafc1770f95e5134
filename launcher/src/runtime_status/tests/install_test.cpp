/*
 * Checks three functions against real files in a temporary directory. install() copies a build
 * into the runtime folder, status() compares the program in the two folders, and find_build()
 * picks the build folder from a given path or from the tree above the launcher program. Every test
 * makes its own folders, so none depends on another having run. Error messages and JSON are
 * compared as exact text, so changing their wording or field order breaks these tests.
 */
#include "runtime_status/install.h"

#include <gtest/gtest.h>

#include "runtime_status/tests/helpers.h"

namespace tolva::install {
namespace {

using runtime::testing::read;
using runtime::testing::TempDir;
using runtime::testing::write;

TEST(InstallBuild, CopiesTheKnownEntriesAndLibrariesAndLeavesTheRest) {
  TempDir t;
  const auto build = t / "build", runtime = t / "deep" / "runtime";
  write(build / "tolva", "new program");
  // The list covers a versioned .so.1 name, plain .so, .dylib and .dll, all to be copied whatever
  // the platform, and one text file that must not be.
  for (auto name : {"libfoo.so.1", "libbar.so", "libbaz.dylib", "x.dll", "readme.txt"}) write(build / name, name);
  write(build / "assets" / "fonts" / "a.ttf", "font");
  write(t / "elsewhere" / "keep", "target of a link");
  fs::create_directories(runtime);
  fs::create_directory_symlink(t / "elsewhere", runtime / "assets");
  write(runtime / "tolva.toml", "player settings");

  ASSERT_EQ(install(build, runtime), (std::expected<void, std::string>{}));
  EXPECT_EQ(read(runtime / "tolva"), "new program");
  for (auto name : {"libfoo.so.1", "libbar.so", "libbaz.dylib", "x.dll"}) EXPECT_EQ(read(runtime / name), name);
  EXPECT_FALSE(fs::exists(runtime / "readme.txt"));
  EXPECT_FALSE(fs::is_symlink(runtime / "assets")) << "the link itself is replaced";
  EXPECT_EQ(read(runtime / "assets" / "fonts" / "a.ttf"), "font");
  // Had the old assets been cleared through the link, this file would be gone.
  EXPECT_EQ(read(t / "elsewhere" / "keep"), "target of a link");
  EXPECT_EQ(read(runtime / "tolva.toml"), "player settings");
}

TEST(InstallBuild, AProgramOnlyBuildReplacesOnlyTheProgram) {
  TempDir t;
  write(t / "build" / "tolva", "v2");
  write(t / "runtime" / "tolva", "v1");
  write(t / "runtime" / "assets" / "old", "kept");
  ASSERT_TRUE(install(t / "build", t / "runtime"));
  EXPECT_EQ(read(t / "runtime" / "tolva"), "v2");
  EXPECT_EQ(read(t / "runtime" / "assets" / "old"), "kept");
}

TEST(InstallBuild, ABuildWithoutTheProgramChangesNothing) {
  TempDir t;
  // Assets without a program: the check for tolva has to come before the first copy, or these
  // assets would reach the runtime folder.
  write(t / "build" / "assets" / "a", "a");
  write(t / "runtime" / "tolva", "v1");
  EXPECT_EQ(install(t / "build", t / "runtime"),
            std::unexpected((t / "build").string() + " holds no runtime build"));
  EXPECT_EQ(read(t / "runtime" / "tolva"), "v1");
  EXPECT_FALSE(fs::exists(t / "runtime" / "assets"));
  // A build folder that does not exist gives the system's own error text, unlike one that exists
  // but lacks the program.
  EXPECT_EQ(install(t / "missing", t / "runtime"),
            std::unexpected((t / "missing").string() + ": No such file or directory"));
}

TEST(BuildStatus, ComparesModificationTimesToTheNanosecond) {
  TempDir t;
  write(t / "build" / "tolva", "b");
  write(t / "runtime" / "tolva", "r");
  const auto when = fs::last_write_time(t / "runtime" / "tolva");
  // The two files were written one after the other, so their times may differ. Setting one from
  // the other makes them equal, which must count as up to date.
  fs::last_write_time(t / "build" / "tolva", when);
  auto same = status(t / "runtime", t / "build");
  EXPECT_EQ(same, (RuntimeStatus{true, true, false, (t / "runtime" / "tolva").string(), "build", std::nullopt}));
  // One nanosecond is enough to offer an update. The file system under the temporary folder must
  // store times that finely, or the two would still be equal.
  fs::last_write_time(t / "build" / "tolva", when + std::chrono::nanoseconds(1));
  EXPECT_TRUE(status(t / "runtime", t / "build").update_available);

  fs::remove(t / "runtime" / "tolva");
  // The link leads to a real program, so a check that follows links would wrongly report it as
  // installed.
  fs::create_symlink(t / "build" / "tolva", t / "runtime" / "tolva");
  auto linked = status(t / "runtime", t / "build");
  EXPECT_FALSE(linked.installed) << "a link is not an installed program";
  EXPECT_TRUE(linked.update_available);

  // The path is filled in even when nothing is installed, and an absent update kind is written as
  // null, not left out.
  nlohmann::ordered_json none = status(t / "nowhere", std::nullopt);
  EXPECT_EQ(none.dump(), R"({"installed":false,"buildFound":false,"updateAvailable":false,"path":")" +
                             (t / "nowhere" / "tolva").string() + R"(","source":"none","updateKind":null})");
}

TEST(FindBuild, TheVariableAloneOrTheDevelopmentTreeAboveTheProgram) {
  TempDir t;
  const auto exe = t / "a" / "b" / "bin" / "launcher";
  write(exe, "");
  const auto release = t / "a" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(release / "tolva", "program");
  // The launcher is in a/b/bin and the build hangs off a, so the search has to climb past b to
  // find it.
  EXPECT_EQ(find_build(std::nullopt, exe), release);
  // A nearer, better candidate of the same folder wins over Release.
  write(t / "a" / "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo" / "tolva", "program");
  EXPECT_EQ(find_build(std::nullopt, exe), t / "a" / "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo");

  write(t / "var" / "readme", "");
  // The tree above exe still holds two usable builds, so an empty answer shows that a given folder
  // is not backed up by the search.
  EXPECT_EQ(find_build(t / "var", exe), std::nullopt) << "the variable's folder has no program";
  write(t / "var" / "tolva", "program");
  EXPECT_EQ(find_build(t / "var", exe), t / "var");
  EXPECT_EQ(find_build(std::nullopt, std::nullopt), std::nullopt);
}

TEST(FindBuild, SkipsABuildOthersCouldHavePlanted) {
  TempDir t;
  const auto exe = t / "a" / "bin" / "launcher";
  write(exe, "");
  const auto release = t / "a" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(release / "tolva", "program");
  // The permission is added to a folder above the build, not to the program or its own folder, so
  // the check has to look at the folders on the way too.
  fs::permissions(t / "a" / "runtime" / "out", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(find_build(std::nullopt, exe), std::nullopt);
}

}  // namespace
}  // namespace tolva::install
