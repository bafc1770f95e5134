/*
 * Checks read_optional and write_atomically on real files in a temporary folder. The tests provoke
 * failures with wrong bytes, folders and links in the way and a file size limit, then compare both
 * the error text and what is left on disk.
 */
#include "settings/files.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace tolva::settings {
namespace {

using namespace testing;

// A missing file or folder gives empty text, which lets a first start go on without settings
// files.
TEST(ReadOptional, MissingIsEmptyOtherFailuresAreErrors) {
  TempDir dir;
  EXPECT_EQ(read_optional(dir / "missing.toml"), "");
  EXPECT_EQ(read_optional(dir / "no/such/folder.toml"), "");
  write_file(dir / "ok.toml", "a = \"ö\"\n");
  EXPECT_EQ(read_optional(dir / "ok.toml"), "a = \"ö\"\n");

  // A lone 0xF6 byte is "ö" in Latin-1 but not valid UTF-8. Together with a folder and a path
  // below a plain file, it must give an error and not empty text.
  write_file(dir / "latin1.toml", "a = \"\xf6\"\n");
  write_file(dir / "file", "x");
  for (const fs::path& path : {dir.path(), dir / "latin1.toml", dir / "file/below"}) {
    const auto text = read_optional(path);
    ASSERT_FALSE(text) << path;
    EXPECT_TRUE(text.error().starts_with("cannot read " + path.string() + ": ")) << text.error();
  }
}

TEST(WriteAtomically, CreatesFoldersAndReplacesTheFileKeepingItsPermissions) {
  TempDir dir;
  const fs::path path = dir / "a/b/tolva.toml";
  ASSERT_TRUE(write_atomically(path, "first\n"));
  ASSERT_TRUE(write_atomically(path, "second\n"));
  EXPECT_EQ(read_file(path), "second\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_atomically(path, "third\n"));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The listing shows that three writes left no temporary file beside the target.
  EXPECT_EQ(entries(dir / "a/b"), std::vector<std::string>{"tolva.toml"});
}

TEST(WriteAtomically, AFailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path path = dir / "tolva.toml";
  const std::string old_text = "user_name = \"kept\"\n";
  write_file(path, old_text);
  {
    // 1000 bytes can't fit under a limit of 8, so the write itself fails, after the target already
    // exists with its old text.
    FileSizeLimit limit(8);
    const auto written = write_atomically(path, std::string(1000, '#'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "cannot write " + path.string() + ": File too large");
  }
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tolva.toml"});
}

TEST(WriteAtomically, AFailureThroughALinkNamesTheLinkAndWhereItLeads) {
  TempDir dir;
  write_file(dir / "blocked", "a file where the link's folder should be");
  const fs::path link = dir / "tolva.toml";
  // The link leads below a plain file, so creating the target's folder must fail. The link has to
  // survive the failure, not be replaced by a file.
  fs::create_symlink(dir / "blocked" / "tolva.toml", link);
  const auto written = write_atomically(link, "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("cannot create the folder " + (dir / "blocked").string() + " for " +
                                          link.string() + " (a link to " + (dir / "blocked" / "tolva.toml").string() +
                                          "): "))
      << written.error();
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(WriteAtomically, ReportsFoldersThatCantBeMade) {
  TempDir dir;
  write_file(dir / "runtime", "a file where the folder should be");
  const auto written = write_atomically(dir / "runtime/tolva.toml", "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("cannot create the folder ")) << written.error();
  // The plain file in the way must not be removed to make room for the folder.
  EXPECT_EQ(read_file(dir / "runtime"), "a file where the folder should be");
}

}  // namespace
}  // namespace tolva::settings
