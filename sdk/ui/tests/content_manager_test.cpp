/*
 * Installs packages built on the spot into a temporary user data root and checks the files that
 * end up there, the result codes and the error texts. The package file's name becomes the name of
 * the installed folder, so writing another package to the same path and installing again exercises
 * replacement. Listings include hidden folders, so a work folder left behind fails a comparison.
 * Some tests plant the folders an interrupted install would leave and check what the next install
 * makes of them.
 */
#include "rex/system/xam/content_manager.h"

#include <unistd.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "rex/kernel/kernel.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/stfs_builder.h"

namespace {

namespace fs = std::filesystem;
using rex::system::xam::ContentManager;
using rex::testing::StfsBuilder;

// The members build on one another in declaration order: saves_ needs dir_, folder_ needs saves_,
// and the runtime takes both roots. Reordering them would use a path before it is constructed.
class Content : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run in parallel out of each other's
  // directory.
  fs::path dir_ = fs::temp_directory_path() / ("tolva-content-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path saves_ = dir_ / "saves";
  fs::path folder_ = saves_ / "0000000000000000" / "4D5307E6" / "00000002";
  rex::Runtime runtime_{dir_ / "game", saves_};

  void SetUp() override {
    fs::create_directories(dir_);
    rex::RuntimeConfig config;
    config.kernel_init = rex::kernel::InitializeKernel;
    config.tool_mode = true;
    ASSERT_EQ(runtime_.Setup(std::move(config)), 0u);
    // Must agree with the title level of folder_, 4D5307E6, or the listings would look in the
    // wrong place.
    runtime_.kernel_state()->set_title_id(0x4D5307E6);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ContentManager& manager() { return *runtime_.kernel_state()->content_manager(); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What the content folder holds, hidden work folders included.
  std::vector<std::string> Listing() const {
    std::vector<std::string> out;
    // With an error code, a content folder that does not exist yet gives an empty listing instead
    // of an exception.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      out.push_back(fs::relative(it->path(), folder_).string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with literal lists.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Content, InstallsAPackageIntoTheFolderNamedAfterItsFile) {
  ASSERT_NE(runtime_.kernel_state()->content_manager(), nullptr);
  StfsBuilder().TitleId(0x4D5307E6).File("spa.bin", "v1").File("DunGame/CookedXbox360/Map.xxx", "map").Write(dir_ / "Pack01");
  ASSERT_EQ(manager().InstallContent(dir_ / "Pack01"), 0u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/DunGame", "Pack01/DunGame/CookedXbox360",
                                                 "Pack01/DunGame/CookedXbox360/Map.xxx", "Pack01/spa.bin"}));
  EXPECT_EQ(Read(folder_ / "Pack01/DunGame/CookedXbox360/Map.xxx"), "map");

  // Again, from a newer package of the same name: only the new files stay.
  StfsBuilder().TitleId(0x4D5307E6).File("spa.bin", "v2").Write(dir_ / "Pack01");
  // The second package has no map file, so this install must replace the folder; merging would
  // leave the old DunGame tree in the listing.
  ASSERT_EQ(manager().InstallContent(dir_ / "Pack01"), 0u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/spa.bin"}));
  EXPECT_EQ(Read(folder_ / "Pack01/spa.bin"), "v2");
}

TEST_F(Content, ABadPackageLeavesNothingBehindAndKeepsTheEarlierInstall) {
  StfsBuilder().File("spa.bin", "kept").Write(dir_ / "Pack01");
  // This good install is what the failing ones below must leave untouched.
  ASSERT_EQ(manager().InstallContent(dir_ / "Pack01"), 0u);
  struct Case {
    const char* what;
    StfsBuilder package;
  };
  const Case cases[] = {
      {"a stored name that leaves the folder", StfsBuilder().File("a/../../escape.txt", "x")},
      {"a stored name with a backslash", StfsBuilder().File("a\\b.txt", "x")},
      {"one name stored twice", StfsBuilder().File("x.bin", "1").File("x.bin", "2")},
  };
  for (const auto& c : cases) {
    // Reuses the name Pack01, so each bad package aims at the folder that already holds the good
    // install.
    c.package.Write(dir_ / "Pack01");
    EXPECT_EQ(manager().InstallContent(dir_ / "Pack01"), rex::system::xam::X_ERROR_INVALID_DATA) << c.what;
    // Also catches the first case: from inside Pack01, a/../../escape.txt would land next to it in
    // the content folder.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/spa.bin"})) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
  }
  // Cut short: the file table is there, a file's blocks are not.
  auto bytes = StfsBuilder().File("big.bin", std::string(3 * 4096, 'b')).Build();
  // Takes 4096 bytes off the end, one of the three blocks that big.bin fills.
  bytes.resize(bytes.size() - 4096);
  std::ofstream(dir_ / "Pack01", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(manager().InstallContent(dir_ / "Pack01"), rex::system::xam::X_ERROR_INVALID_DATA);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/spa.bin"}));
  EXPECT_EQ(Read(folder_ / "Pack01/spa.bin"), "kept");

  std::ofstream(dir_ / "text") << "no package";
  // A file that is no package and a file that does not exist give different codes.
  EXPECT_EQ(manager().InstallContent(dir_ / "text"), rex::system::xam::X_ERROR_INVALID_DATA);
  EXPECT_EQ(manager().InstallContent(dir_ / "absent"), rex::system::xam::X_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/spa.bin"}));
}

TEST_F(Content, WhatAKilledInstallLeftGoesWithTheNextInstallOfThatName) {
  // A pid no process has: the install that left these folders has ended.
  const std::string dead = std::to_string(std::numeric_limits<pid_t>::max());
  // The parent process lives while the test runs, so its id stands for another install still at
  // work, whose folder must stay.
  const std::string running = ".Pack01.installing-" + std::to_string(::getppid());  // alive, not this one
  struct Case {
    const char* what;
    std::string left;               // a folder with a file "f" in the content folder
    bool good;                      // the next install's package is whole
    std::vector<std::string> want;  // the listing after it
  };
  // In the second case the new package is bad on purpose: its install fails, yet the folder set
  // aside must return under its own name with its file f.
  const Case cases[] = {
      {"its work folder", ".Pack01.installing-" + dead, true, {"Pack01", "Pack01/spa.bin"}},
      // Killed between its renames: the earlier install was aside, nothing in its place.
      {"an earlier install set aside", ".Pack01.old-" + dead, false, {"Pack01", "Pack01/f"}},
      {"a running install's work folder", running, true, {running, running + "/f", "Pack01", "Pack01/spa.bin"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / c.left);
    std::ofstream(folder_ / c.left / "f") << "left";
    (c.good ? StfsBuilder().File("spa.bin", "new") : StfsBuilder().File("x.bin", "1").File("x.bin", "2"))
        .Write(dir_ / "Pack01");
    // Comparing success with c.good lets one line check both the installs that should work and the
    // one that should fail.
    EXPECT_EQ(manager().InstallContent(dir_ / "Pack01") == 0u, c.good) << c.what;
    EXPECT_EQ(Listing(), c.want) << c.what;
  }
}

TEST_F(Content, APackageNamedAtTheFileSystemsLimitInstallsWithShortWorkNames) {
  // The letter takes two bytes in UTF-8, so the loop stops at 125 letters, 250 bytes. With a usual
  // limit of 255 bytes for a name, a work folder that added a prefix and a process id to it would
  // not fit.
  std::string name;
  while (name.size() + 2 <= 250) name += "ø";
  StfsBuilder().File("spa.bin", "v1").Write(dir_ / name);
  ASSERT_EQ(manager().InstallContent(dir_ / name), 0u) << manager().last_error();
  StfsBuilder().File("spa.bin", "v2").Write(dir_ / name);
  // The second install has an earlier one to move out of the way, so the name used for that must
  // be short as well.
  ASSERT_EQ(manager().InstallContent(dir_ / name), 0u) << manager().last_error();
  EXPECT_EQ(Listing(), (std::vector<std::string>{name, name + "/spa.bin"}));
  EXPECT_EQ(Read(folder_ / name / "spa.bin"), "v2");
}

TEST_F(Content, EachFailureSaysWhy) {
  // The content folder cannot be made: a file stands where it goes.
  fs::create_directories(saves_ / "0000000000000000");
  std::ofstream(saves_ / "0000000000000000" / "4D5307E6") << "in the way";
  StfsBuilder().File("spa.bin", "x").Write(dir_ / "Pack01");
  EXPECT_EQ(manager().InstallContent(dir_ / "Pack01"), rex::system::xam::X_ERROR_FUNCTION_FAILED);
  EXPECT_EQ(manager().last_error(), "cannot create " + folder_.string() + ": Not a directory");
  // Clears the way, so the next installs get as far as checking the package itself.
  fs::remove(saves_ / "0000000000000000" / "4D5307E6");
  StfsBuilder().File("x.bin", "1").File("x.bin", "2").Write(dir_ / "Twice");
  EXPECT_EQ(manager().InstallContent(dir_ / "Twice"), rex::system::xam::X_ERROR_INVALID_DATA);
  EXPECT_EQ(manager().last_error(), "x.bin is stored twice");
  fs::create_directories(dir_ / "folder");
  // A directory gives the same code as a missing file; the text tells what was wrong.
  EXPECT_EQ(manager().InstallContent(dir_ / "folder"), rex::system::xam::X_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(manager().last_error(), "the package is not a regular file");
}

TEST_F(Content, WhatAKilledInstallSetAsideComesBack) {
  // Killed between its renames: the earlier install waits in the work folder, nothing in its place.
  const fs::path area = folder_ / (".tolva-install-" + std::to_string(std::numeric_limits<pid_t>::max()) + "-0");
  fs::create_directories(area / "old");
  std::ofstream(area / "old" / "f") << "the earlier install";
  std::ofstream(area / "name") << "Pack01";
  // The package has another name and is bad, so the recovery can depend neither on the name being
  // installed nor on success.
  StfsBuilder().File("x.bin", "1").File("x.bin", "2").Write(dir_ / "Other");
  EXPECT_NE(manager().InstallContent(dir_ / "Other"), 0u);
  // The exact listing also proves that the work folder is gone.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Pack01", "Pack01/f"}));
}

TEST_F(Content, NoContentManagerWithoutAUserDataRoot) {
  // Built without the second path that the fixture's runtime gets, so there is no place for
  // content.
  rex::Runtime bare{dir_ / "game"};
  rex::RuntimeConfig config;
  config.kernel_init = rex::kernel::InitializeKernel;
  config.tool_mode = true;
  ASSERT_EQ(bare.Setup(std::move(config)), 0u);
  EXPECT_EQ(bare.kernel_state()->content_manager(), nullptr);
}

}  // namespace
