/*
 * Runs install() on real folders in a temporary directory and reads the files back, so the checks
 * cover what is on disk as well as the returned value. The first test fixes which build entries
 * reach the runtime folder and which files there must survive. The other two cover what a build
 * lacks: entries missing beside the program leave the old ones in place, while a missing program
 * refuses the whole install.
 */
#include "runtime_status/copy_build.h"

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
  write(build / "tolva.default.toml", "fullscreen = true\n");
  write(runtime / "tolva.default.toml", "fullscreen = false\n");
  // Each file holds its own name, so a library copied under the wrong name would show up as wrong
  // text.
  for (auto name : {"libfoo.so.1", "libbar.so", "libbaz.dylib", "x.dll", "readme.txt"}) write(build / name, name);
  write(build / "assets" / "fonts" / "a.ttf", "font");
  write(t / "elsewhere" / "keep", "target of a link");
  fs::create_directories(runtime);
  // If the install followed this link, a.ttf would land in the elsewhere folder, or clearing the
  // old assets would delete the keep file there.
  fs::create_directory_symlink(t / "elsewhere", runtime / "assets");
  write(runtime / "tolva.toml", "player settings");

  ASSERT_EQ(install(build, runtime), (std::expected<void, std::string>{}));
  EXPECT_EQ(read(runtime / "tolva"), "new program");
  EXPECT_EQ(read(runtime / "tolva.default.toml"), "fullscreen = true\n");  // the new program's defaults
  for (auto name : {"libfoo.so.1", "libbar.so", "libbaz.dylib", "x.dll"}) EXPECT_EQ(read(runtime / name), name);
  EXPECT_FALSE(fs::exists(runtime / "readme.txt"));
  EXPECT_FALSE(fs::is_symlink(runtime / "assets")) << "the link itself is replaced";
  EXPECT_EQ(read(runtime / "assets" / "fonts" / "a.ttf"), "font");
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
  // The build has assets but no program, so an install that copied entries before looking for
  // tolva would leave an assets folder in the runtime.
  write(t / "build" / "assets" / "a", "a");
  write(t / "runtime" / "tolva", "v1");
  EXPECT_EQ(install(t / "build", t / "runtime"),
            std::unexpected((t / "build").string() + " holds no runtime build"));
  EXPECT_EQ(read(t / "runtime" / "tolva"), "v1");
  EXPECT_FALSE(fs::exists(t / "runtime" / "assets"));
  EXPECT_EQ(install(t / "missing", t / "runtime"),
            std::unexpected((t / "missing").string() + ": No such file or directory"));
}

}  // namespace
}  // namespace tolva::install
