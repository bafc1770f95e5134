/*
 * Runs write_atomically on real files and reads back what it left: the target's bytes, its
 * permission bits and the names in the folder. Successful writes are checked for content, mode and
 * links, refused ones for the reported step, error and path, and for an old copy that is still
 * whole. The fixture starts each test with an empty folder, so a forgotten temporary shows up in a
 * listing. Tests that change the umask put it back before they assert, because a failed ASSERT
 * leaves the test at once.
 */
#include "common/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using tolva::common::WriteError;
using tolva::common::testing::FileSizeLimit;
using tolva::common::WriteOptions;
using tolva::common::write_atomically;

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps two runs on one machine apart. Tests of one process share the name, so the
    // folder is emptied before each of them as well as after.
    dir_ = fs::temp_directory_path() / ("tolva-common-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be opened reads as "", the same as an empty one.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Names of the top level only, as a set, because a directory iterator gives them in no fixed
  // order.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type and keeps the permission, set-id and sticky bits: a regular file's
    // 0100640 becomes 0640. Since st starts zeroed, a stat that fails gives 0, which equals none
    // of the modes expected here.
    return st.st_mode & 07777;
  }

  fs::path dir_;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNothingBeside) {
  const fs::path target = dir_ / "state.json";
  ASSERT_TRUE(write_atomically(target, "first"));
  EXPECT_EQ(read(target), "first");
  // Empty text over five bytes, then 200000 bytes over none: neither the old length nor the old
  // bytes may show in the result.
  ASSERT_TRUE(write_atomically(target, std::string_view()));
  EXPECT_EQ(read(target), "");
  ASSERT_TRUE(write_atomically(target, std::string(200000, 'x'), {.durable = false}));
  EXPECT_EQ(read(target).size(), 200000u);
  EXPECT_EQ(entries(), std::set<std::string>{"state.json"});
}

TEST_F(AtomicWrite, AFailedWriteLeavesTheTargetUntouchedAndRemovesTheTemporary) {
  const fs::path target = dir_ / "registry.json";
  write(target, "the good copy");
  {
    // A text of 1000 characters against a limit of 4 makes the write fail after the temporary was
    // created, so the step is write and not create. The limit lives only in this block and does
    // not reach the second half of the test.
    FileSizeLimit limit(4);
    auto written = write_atomically(target, std::string(1000, '#'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, WriteError::Step::write);
    EXPECT_EQ(written.error().error, std::errc::file_too_large);
    // The error names the temporary, not the target. Only the prefix is compared, as the test does
    // not know how the name ends.
    EXPECT_TRUE(written.error().path.string().starts_with(target.string() + ".tmp.")) << written.error().path;
  }
  EXPECT_EQ(read(target), "the good copy");

  // A writer that gives up midway fails the same way.
  auto stopped = write_atomically(target, [](int fd) {
    (void)tolva::common::write_all(fd, "half");
    // A non-zero code from the callback counts as a failed write, and the callback's own code
    // comes back in the error. The four bytes already written must not reach the target.
    return std::make_error_code(std::errc::io_error);
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().step, WriteError::Step::write);
  EXPECT_EQ(stopped.error().error, std::errc::io_error);
  EXPECT_EQ(read(target), "the good copy");
  EXPECT_EQ(entries(), std::set<std::string>{"registry.json"});
}

TEST_F(AtomicWrite, NamesTheStepThatFailed) {
  struct Case {
    const char* what;
    fs::path target;
    WriteOptions options;
    WriteError::Step step;
    // Left empty where the reported path is not compared.
    fs::path path;
  };
  write(dir_ / "file", "a file where a folder should be");
  fs::create_directories(dir_ / "folder");
  // Without its parent folder the temporary cannot be created. With make_folders set, a regular
  // file stands where a folder is needed, and the error names that file, not the target below it.
  // A rename cannot put a file over a directory, so the last case gets as far as the replace step.
  const Case cases[] = {
      {"no folder", dir_ / "missing" / "x", {}, WriteError::Step::create, {}},
      {"a file above", dir_ / "file" / "x", {.make_folders = true}, WriteError::Step::folder, dir_ / "file"},
      {"a folder in the way", dir_ / "folder", {}, WriteError::Step::replace, dir_ / "folder"},
  };
  for (const auto& c : cases) {
    auto written = write_atomically(c.target, "new", c.options);
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error().step, c.step) << c.what;
    EXPECT_TRUE(written.error().error) << c.what;
    if (!c.path.empty()) {
      EXPECT_EQ(written.error().path, c.path) << c.what;
    }
  }
  EXPECT_EQ(read(dir_ / "file"), "a file where a folder should be");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  // The last case had a temporary to clean up; left beside "folder", it would be a third name
  // here.
  EXPECT_EQ(entries(), (std::set<std::string>{"file", "folder"}));
}

TEST_F(AtomicWrite, MakesMissingFoldersWhenAsked) {
  const fs::path target = dir_ / "a" / "b" / "progress.txt";
  ASSERT_TRUE(write_atomically(target, "7", {.make_folders = true}));
  EXPECT_EQ(read(target), "7");
}

TEST_F(AtomicWrite, KeepsTheOldPermissionsOrTakesTheGivenMode) {
  const fs::path kept = dir_ / "tolva.toml";
  write(kept, "old");
  // 0640 is neither the 0644 a new file gets under the common umask 022 nor the 0600 usual for
  // temporaries, so only a mode copied from the old file passes.
  fs::permissions(kept, static_cast<fs::perms>(0640));
  ASSERT_TRUE(write_atomically(kept, "new"));
  EXPECT_EQ(mode_of(kept), 0640u);

  const fs::path given = dir_ / "identity.toml";
  write(given, "old");
  fs::permissions(given, static_cast<fs::perms>(0644));
  // A given mode wins over the old file's 0644.
  ASSERT_TRUE(write_atomically(given, "secret", {.mode = 0600}));
  EXPECT_EQ(mode_of(given), 0600u);
  EXPECT_EQ(read(given), "secret");

  // Or the umask's, whatever the old file had.
  const mode_t mask = ::umask(022);
  // With keep_mode off the old 0640 is ignored and the umask decides: 0666 without 022 is 0644.
  // The umask belongs to the whole process, so it is restored before the result is asserted.
  auto fresh = write_atomically(kept, "newer", {.keep_mode = false});
  ::umask(mask);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(mode_of(kept), 0644u);
  fs::permissions(kept, static_cast<fs::perms>(0600));
  ASSERT_TRUE(write_atomically(kept, "newest"));
  EXPECT_EQ(mode_of(kept), 0600u);

  // A given mode wider than the umask still holds.
  const mode_t old_mask = ::umask(077);
  const fs::path wide = dir_ / "patch.bin";
  // Creating a file with mode 0644 under umask 077 would give 0600, so the mode has to be set in a
  // way the umask does not cut.
  auto written = write_atomically(wide, "x", {.mode = 0644});
  ::umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(wide), 0644u);
}

TEST_F(AtomicWrite, NeverWritesThroughALinkAtTheTarget) {
  write(dir_ / "elsewhere", "keep me");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "link");
  // By default the link itself is replaced by a regular file, and the file it pointed to keeps its
  // text.
  ASSERT_TRUE(write_atomically(dir_ / "link", "new"));
  EXPECT_EQ(read(dir_ / "elsewhere"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read(dir_ / "link"), "new");
}

TEST_F(AtomicWrite, WritesThroughLinksWhenAskedAndKeepsThem) {
  // A dotfile manager's chain: a relative link to an absolute one to the file in its repository.
  fs::create_directories(dir_ / "repo" / "dots");
  write(dir_ / "repo" / "dots" / "tolva.toml", "old = 1\n");
  ::chmod((dir_ / "repo" / "dots" / "tolva.toml").c_str(), 0600);
  fs::create_symlink(dir_ / "repo" / "dots" / "tolva.toml", dir_ / "repo" / "current");
  // A relative link counts from the folder it stands in, not from the working directory:
  // tolva.toml leads to repo/current and from there to repo/dots/tolva.toml.
  fs::create_symlink("repo/current", dir_ / "tolva.toml");
  ASSERT_TRUE(write_atomically(dir_ / "tolva.toml", "new = 2\n", {.through_link = true}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tolva.toml"));
  // Compares the text stored in the link, so a link rewritten to an absolute path would fail even
  // though it reached the same file.
  EXPECT_EQ(fs::read_symlink(dir_ / "tolva.toml"), "repo/current");
  EXPECT_TRUE(fs::is_symlink(dir_ / "repo" / "current"));
  EXPECT_EQ(read(dir_ / "repo" / "dots" / "tolva.toml"), "new = 2\n");
  EXPECT_EQ(mode_of(dir_ / "repo" / "dots" / "tolva.toml"), 0600u);
  // Looks in the folder of the file at the chain's end, where a temporary made beside that file
  // would be left.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "repo" / "dots")) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"tolva.toml"});

  // A link to a file not there yet makes it; a plain file is written as ever.
  fs::create_symlink("missing.toml", dir_ / "dangling");
  ASSERT_TRUE(write_atomically(dir_ / "dangling", "made", {.through_link = true}));
  EXPECT_EQ(read(dir_ / "missing.toml"), "made");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));

  // A loop is refused and changes nothing.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const auto looped = write_atomically(dir_ / "loop-a", "x", {.through_link = true});
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().error, std::make_error_code(std::errc::too_many_symbolic_link_levels));
  // The error names the link the caller passed, not the one at which the walk gave up.
  EXPECT_EQ(looped.error().path, dir_ / "loop-a");
}

}  // namespace
