/*
 * Installs folders through InstallArea and checks the tree that results, then builds by hand the
 * trees a killed install leaves and has recover_installs repair them. New files go into a work
 * folder beside the target and take its place on commit; an area dropped without a commit leaves
 * the target alone. Work folders carry the pid of their process, and that pid decides whether
 * recovery may touch them. The last test checks the names by which such folders are told from
 * packages.
 */
#include "common/install_area.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tolva::common::InstallArea;
using tolva::common::is_install_work;
using tolva::common::recover_installs;

class Install : public ::testing::Test {
 protected:
  // The pid and the test's name keep runs and tests apart, even when tests run in parallel
  // processes. GoogleTest sets the current test before it constructs the fixture, so the name is
  // there for this initializer.
  fs::path dir_ = fs::temp_directory_path() / ("tolva-install-area-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lists folders as well as files, by path relative to dir_, so even an empty work folder left
  // behind fails a comparison.
  std::set<std::string> listing() const {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it)
      out.insert(fs::relative(it->path(), dir_).string());
    return out;
  }
};

// A pid no process has.
const std::string kDead = std::to_string(std::numeric_limits<pid_t>::max());

TEST_F(Install, PutsTheNewFolderInPlaceOfTheEarlierOne) {
  write(dir_ / "Pack" / "old.bin", "old");
  {
    auto area = InstallArea::begin(dir_, "Pack");
    ASSERT_TRUE(area) << area.error().text();
    write(area->contents() / "new.bin", "new");
    ASSERT_TRUE(area->commit());
  }
  // old.bin is gone because the folder is replaced as a whole, not merged. The listing waits for
  // the block's end, when the area has been destroyed too.
  EXPECT_EQ(listing(), (std::set<std::string>{"Pack", "Pack/new.bin"}));
  // Dropped without a commit: nothing changes.
  {
    auto area = InstallArea::begin(dir_, "Pack");
    ASSERT_TRUE(area);
    write(area->contents() / "half.bin", "half");
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"Pack", "Pack/new.bin"}));
}

TEST_F(Install, NamesAtTheFileSystemsLimitInstall) {
  std::string name;
  while (name.size() + 2 <= 255) name += "é";  // 254 bytes of two-byte letters
  // The name is 127 letters of two bytes each, 254 in all, under the usual limit of 255 bytes for
  // a name. A work folder named after the package with even two bytes added would not fit.
  auto area = InstallArea::begin(dir_, name);
  ASSERT_TRUE(area) << area.error().text();
  write(area->contents() / "spa.bin", "x");
  ASSERT_TRUE(area->commit()) << area->commit().error().text();
  EXPECT_EQ(read(dir_ / name / "spa.bin"), "x");
}

TEST_F(Install, RecoversWhatAKillLeftAtEachStep) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // what the kill left
    std::set<std::string> want;
  };
  // The work folder of a dead process: "name" holds the package's name, "new" the files being
  // written and "old" the earlier install moved aside.
  const std::string area = ".tolva-install-" + kDead + "-0";
  // A Pack that stands in its place is kept and the work folder goes, whether Pack is still the
  // earlier install or already the new one. With Pack missing, the copy set aside comes back, even
  // if "new" has files. With only an unfinished name file there is nothing to restore and the
  // folder is left empty.
  const Case cases[] = {
      {"while writing", {{area + "/name", "Pack"}, {area + "/new/a", "new"}, {"Pack/a", "old"}}, {"Pack", "Pack/a"}},
      {"the earlier one aside", {{area + "/name", "Pack"}, {area + "/new/a", "new"}, {area + "/old/a", "old"}},
       {"Pack", "Pack/a"}},
      {"the new one in place", {{area + "/name", "Pack"}, {area + "/old/a", "old"}, {"Pack/a", "new"}},
       {"Pack", "Pack/a"}},
      {"before the name was written", {{area + "/name.tmp.abcdefgh", "Pa"}}, {}},
      {"an older kind's work folder", {{".Pack.installing-" + kDead + "/a", "new"}, {"Pack/a", "old"}},
       {"Pack", "Pack/a"}},
      {"an older kind's earlier install aside", {{".Pack.old-" + kDead + "/a", "old"}}, {"Pack", "Pack/a"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    for (const auto& [file, text] : c.files) write(dir_ / file, text);
    // Most cases end with the same listing, so the text of Pack/a has to show which install
    // survived.
    const bool new_in_place = std::string(c.what) == "the new one in place";
    recover_installs(dir_);
    EXPECT_EQ(listing(), c.want) << c.what;
    if (!c.want.empty()) EXPECT_EQ(read(dir_ / "Pack" / "a"), new_in_place ? "new" : "old") << c.what;
  }
  // A running install's folder stays: the parent of this test is alive.
  fs::remove_all(dir_);
  // The parent waits for this test and its pid is in use, so recovery must take the folder for a
  // running install's.
  const std::string running = ".tolva-install-" + std::to_string(::getppid()) + "-0";
  write(dir_ / running / "name", "Pack");
  recover_installs(dir_);
  EXPECT_TRUE(fs::exists(dir_ / running / "name"));
}

TEST(InstallWork, KnowsWorkFoldersFromPackages) {
  for (const std::string name : {".tolva-install-12", ".tolva-install-12-3", ".Pack.installing-77", ".Pack.old-5"})
    EXPECT_TRUE(is_install_work(name)) << name;
  // Near misses: no number after the dash, a letter instead of one, no leading dot.
  for (const std::string name : {"Pack", "IronBastion.pkg", ".Pack.old-", ".Pack.old-x", "Pack.old-5", ".hidden"})
    EXPECT_FALSE(is_install_work(name)) << name;
}

}  // namespace
