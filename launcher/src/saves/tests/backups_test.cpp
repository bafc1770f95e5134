/*
 * Runs copying, backup, repair, reset, restore and restore recovery against real folders on disk,
 * then compares whole file trees and folder listings with what should be left. The App of a test
 * supplies the two things replaced here: the clock, which decides the backup names, and the
 * rename, which can fail or throw at a chosen call to stop a restore halfway. Unreadable content
 * is imitated with a FIFO, and interrupted work by laying out the leftover folders by hand. Names
 * matter throughout: backups are staged beside the backups folder in "backups.partial", restores
 * use ".restoring" and ".previous" siblings of the content folder, and resets use hidden
 * ".resetting" folders inside it.
 */
#include "saves/backups.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "saves/move.h"
#include "saves/tests/fixture.h"

namespace tolva::saves {
namespace {

using namespace testing;

// A content folder with two complete saves.
void fill(const fs::path& content) {
  // A backup has the same layout as a content folder, so the restore tests also call this on a
  // backup folder to make one without running a backup.
  add_save(content, "Slot1", {{"a.sav", "one"}, {"b.sav", "two"}});
  add_save(content, "Slot2", {{"a.sav", "three"}});
}

// A FIFO can't be copied as a file, so any copy of its folder fails.
void add_fifo(const fs::path& path) {
  // A failed ASSERT here returns from this helper only; the calling test carries on without the
  // FIFO.
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

TEST(CopyEntry, CopiesFoldersFilesLinkTargetsAndPermissions) {
  TempDir dir;
  write_file(dir / "from" / "sub" / "file", "text");
  // Read and execute without write is not what a newly created file gets, so the check below
  // passes only if the mode was carried over.
  fs::permissions(dir / "from" / "sub" / "file", fs::perms::owner_read | fs::perms::owner_exec);
  write_file(dir / "target", "through the link");
  fs::create_symlink(dir / "target", dir / "from" / "link");

  // copy_entry returns an error code, which is false when empty: ASSERT_FALSE here means the copy
  // succeeded, and EXPECT_TRUE further down means it failed.
  ASSERT_FALSE(copy_entry(dir / "from", dir / "to"));
  EXPECT_EQ(tree(dir / "to"), (std::map<std::string, std::string>{
                                  {"link", "through the link"}, {"sub", "<dir>"}, {"sub/file", "text"}}));
  EXPECT_EQ(fs::status(dir / "to" / "sub" / "file").permissions(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(copy_entry(dir / "missing", dir / "to2"));
  // The FIFO is passed directly here, not inside a folder, so the top-level entry must be refused
  // as well as nested ones.
  add_fifo(dir / "fifo");
  EXPECT_TRUE(copy_entry(dir / "fifo", dir / "fifo-copy"));
}

TEST(CreateBackup, CopiesTheContentFolderUnderATimedName) {
  Launcher launcher;
  fill(launcher.content());
  // The name holds whole seconds: 900'250 ms becomes 900, and created_ms comes back as 900'000,
  // with the 250 ms dropped. Two backups of one kind within a second therefore share a name.
  launcher.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(900'250));
  const auto made = create_backup_internal(launcher.app, launcher.saves());
  ASSERT_TRUE(made) << made.error().detail;
  EXPECT_EQ(made->id, "backup_900_manual");
  EXPECT_EQ(made->created_ms, 900'000u);
  EXPECT_EQ(made->kind, BackupKind::manual);
  EXPECT_EQ(made->size_bytes, dir_size(launcher.backups() / "backup_900_manual"));
  EXPECT_EQ(tree(launcher.backups() / "backup_900_manual"), tree(launcher.content()));
}

TEST(CreateBackup, OfAMissingContentFolderIsEmpty) {
  Launcher launcher;
  const auto made = create_backup(launcher.root / "backups", launcher.content(), BackupKind::manual, launcher.app.now);
  ASSERT_TRUE(made);
  // A missing content folder is a success, not an error. Reset and restore can then run on a saves
  // folder that has no saves yet.
  EXPECT_EQ(made->size_bytes, 0u);
  EXPECT_TRUE(fs::is_empty(launcher.root / "backups" / "backup_1000_manual"));

  // A clock set before 1970 gives second 0 instead of a negative number in the folder name.
  launcher.time = std::chrono::system_clock::time_point(std::chrono::seconds(-5));
  const auto early = create_backup(launcher.root / "backups", launcher.content(), BackupKind::before_move,
                                   launcher.app.now);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->id, "backup_0_auto_before_move");
}

// Nine dated folders and the undated one make ten, so the first new backup makes eleven and one
// has to go; the second, a second later, again makes eleven. The regular file takes no place in
// the count.
TEST(CreateBackup, KeepsTheTenNewest) {
  Launcher launcher;
  const fs::path backups = launcher.root / "backups";
  for (int second = 1; second <= 9; ++second) make_folder(backups / ("backup_" + std::to_string(second) + "_manual"));
  make_folder(backups / "undated");
  write_file(backups / "notes.txt", "a regular file is never pruned");

  // A folder without a time goes before any dated one.
  ASSERT_TRUE(create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now));
  EXPECT_EQ(list_backups(backups).size(), 10u);
  EXPECT_FALSE(fs::exists(backups / "undated"));
  EXPECT_TRUE(fs::exists(backups / "backup_1_manual"));

  // Then the oldest goes.
  launcher.tick();
  ASSERT_TRUE(create_backup(backups, launcher.content(), BackupKind::before_reset, launcher.app.now));
  // The list is newest first, so the front is the backup just made, at second 1001. Backups of
  // different kinds share the one limit of ten.
  const auto kept = ids(list_backups(backups));
  EXPECT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), "backup_1001_auto_before_reset");
  EXPECT_FALSE(fs::exists(backups / "backup_1_manual"));
  EXPECT_TRUE(fs::exists(backups / "backup_2_manual"));
  EXPECT_TRUE(fs::exists(backups / "notes.txt"));
}

TEST(CreateBackup, AFailedCopyLeavesNoBackupAndPrunesNothing) {
  Launcher launcher;
  const fs::path backups = launcher.root / "backups";
  // Eleven is already over the limit of ten, so pruning before the copy has succeeded would show
  // up as a smaller count below.
  for (int second = 1; second <= 11; ++second) make_folder(backups / ("backup_" + std::to_string(second) + "_manual"));
  fill(launcher.content());
  // The FIFO lies deep in the second save, so the copy can fail with other files already copied.
  // Such a partial copy must not appear under a backup's name.
  add_fifo(data_dir(launcher.content()) / "Slot2" / "pipe");

  const auto made = create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, SavesError::Kind::io);
  EXPECT_FALSE(fs::exists(backups / "backup_1000_manual"));
  EXPECT_EQ(list_backups(backups).size(), 11u);

  // A backup made earlier in the same second is not the failed copy's to remove.
  fs::remove(data_dir(launcher.content()) / "Slot2" / "pipe");
  ASSERT_TRUE(create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now));
  const auto before = tree(backups / "backup_1000_manual");
  add_fifo(data_dir(launcher.content()) / "Slot2" / "pipe");
  ASSERT_FALSE(create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now));
  EXPECT_TRUE(fs::exists(backups / "backup_1000_manual" / "00000001" / "Slot1" / "a.sav"));
}

TEST(CreateBackup, ACopyCutShortIsNeverListedAndGoesWithTheNextBackup) {
  Launcher launcher;
  const fs::path backups = launcher.root / "backups";
  fill(launcher.content());
  // What a backup killed mid-copy leaves: part of the copy in the staging folder beside the backups.
  write_file(launcher.root / "backups.partial" / "backup_1000_manual" / "Headers" / "00000001" / "Slot1", "cut");
  // The backups folder itself is empty; the partial copy lies next to it, out of reach of the
  // listing.
  make_folder(backups);
  EXPECT_TRUE(list_backups(backups).empty());

  ASSERT_TRUE(create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now));
  EXPECT_EQ(tree(backups / "backup_1000_manual"), tree(launcher.content()));
  EXPECT_FALSE(fs::exists(launcher.root / "backups.partial"));

  // A second backup in the same second replaces the first whole.
  fs::remove_all(data_dir(launcher.content()) / "Slot2");
  ASSERT_TRUE(create_backup(backups, launcher.content(), BackupKind::manual, launcher.app.now));
  EXPECT_EQ(tree(backups / "backup_1000_manual"), tree(launcher.content()));
  EXPECT_EQ(list_backups(backups).size(), 1u);
}

TEST(Repair, RemovesOrphanedHeadersAfterABackup) {
  Launcher launcher;
  const fs::path content = launcher.content();
  fill(content);
  // Comparing the result with 0 also requires it to hold a value, so an error fails here too. With
  // nothing to remove no backup is made, which keeps needless ones from pushing older backups out
  // of the ten.
  ASSERT_EQ(repair_saves_internal(launcher.app, launcher.saves()), 0u);
  EXPECT_TRUE(list_backups(launcher.backups()).empty());

  // Two ways to be orphaned: Lost has no data folder at all, while Hollow has one with nothing in
  // it.
  write_file(header_dir(content) / "Lost.header", "");
  write_file(header_dir(content) / "Hollow.header", "");
  make_folder(data_dir(content) / "Hollow");
  const auto removed = repair_saves_internal(launcher.app, launcher.saves());
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 2u);
  const auto backups = list_backups(launcher.backups());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].kind, BackupKind::before_repair);
  // Finding the removed header in the backup proves the order: the copy is taken before anything
  // is deleted.
  EXPECT_TRUE(fs::exists(launcher.backups() / backups[0].id / "Headers" / "00000001" / "Lost.header"));
  EXPECT_FALSE(fs::exists(header_dir(content) / "Lost.header"));
  EXPECT_FALSE(fs::exists(header_dir(content) / "Hollow.header"));
  // The empty data folder goes along with its header.
  EXPECT_FALSE(fs::exists(data_dir(content) / "Hollow"));
  EXPECT_EQ(inspect_saves(launcher.app.env, launcher.saves()).status, "ok");
}

TEST(Repair, CountsOnlyWhatItRemoved) {
  Launcher launcher;
  const fs::path content = launcher.content();
  fill(content);
  make_folder(header_dir(content) / "Folder.header");  // a folder is no header file: it stays
  write_file(header_dir(content) / "Lost.header", "");
  // Folder.header has no data folder either, but it survives, so the result is 1 and not 2: the
  // count follows what was deleted, not what was found.
  const auto removed = repair_saves_internal(launcher.app, launcher.saves());
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 1u);
  EXPECT_TRUE(fs::exists(header_dir(content) / "Folder.header"));
}

TEST(Reset, LeavesEmptyHeaderAndDataFoldersAfterABackup) {
  Launcher launcher;
  const fs::path content = launcher.content();
  fill(content);
  // This sits in Headers but outside 00000001. It goes too, because the reset clears the whole
  // Headers folder and then makes Headers/00000001 again; keep.txt, beside the save folders,
  // stays.
  write_file(content / "Headers" / "00000002" / "other.header", "");
  write_file(content / "keep.txt", "not a save folder");
  ASSERT_TRUE(reset_saves_internal(launcher.app, launcher.saves()));
  EXPECT_EQ(tree(content), (std::map<std::string, std::string>{{"00000001", "<dir>"},
                                                               {"Headers", "<dir>"},
                                                               {"Headers/00000001", "<dir>"},
                                                               {"keep.txt", "not a save folder"}}));
  const auto backups = list_backups(launcher.backups());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].kind, BackupKind::before_reset);
  EXPECT_TRUE(fs::exists(launcher.backups() / backups[0].id / "00000001" / "Slot1" / "a.sav"));
}

TEST(Reset, WhatAResetCutShortLeftAsideGoesWithTheNext) {
  Launcher launcher;
  fill(launcher.content());
  // A reset killed after its renames: the saves' folders aside, hidden.
  fs::rename(launcher.content() / "Headers", launcher.content() / ".Headers.resetting");
  // The leftover is not empty, and a POSIX rename onto a non-empty folder fails, so a reset that
  // uses this name again has to clear it first.
  make_folder(launcher.content() / ".00000001.resetting" / "Old");
  EXPECT_TRUE(save_entries(header_dir(launcher.content())).empty());

  ASSERT_TRUE(reset_saves_internal(launcher.app, launcher.saves()));
  EXPECT_EQ(entries(launcher.content()), (std::vector<std::string>{"00000001", "Headers"}));
  EXPECT_TRUE(fs::is_empty(header_dir(launcher.content())));
  EXPECT_TRUE(fs::is_empty(data_dir(launcher.content())));
}

TEST(Reset, ReportsAFolderItCouldNotMake) {
  Launcher launcher;
  // With a regular file at that path no folder can be created below it, so making the header
  // folder fails. The error must begin with the folder that could not be made.
  write_file(launcher.saves() / "B13EBABEBABEBABE", "a file where the profile folder goes");
  const auto failed = reset_saves_internal(launcher.app, launcher.saves());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SavesError::Kind::io);
  EXPECT_TRUE(failed.error().detail.starts_with((launcher.content() / "Headers" / "00000001").string() + ": "))
      << failed.error().detail;
}

TEST(Restore, RefusesIdsThatNameNoBackupFolder) {
  Launcher launcher;
  fill(launcher.content());
  make_folder(launcher.backups() / "backup_5_manual" / "inner");
  write_file(launcher.backups() / "notes.txt", "");
  make_folder(launcher.backups() / ".hidden");
  // The link leads to a real folder, so a check that follows links would accept it; the entry
  // itself has to be a folder.
  fs::create_directory_symlink(launcher.root.path(), launcher.backups() / "link");
  make_folder(launcher.root / "outside");
  const auto before = tree(launcher.saves());
  // The last id has 17 characters: the 15 of "backup_5_manual", a null character and an x. Cut at
  // the null, as a C string would be, it would name the existing backup. "backup_5_manual/inner"
  // also exists, but an id must be a single folder name.
  const std::string ids[] = {"",           "..",          ".",       "../outside", "backup_5_manual/inner",
                             "a\\b",       ".hidden",     "notes.txt", "link",     "backup_6_manual",
                             std::string("backup_5_manual\0x", 17)};
  for (const auto& id : ids) {
    const auto restored = restore_backup_internal(launcher.app, launcher.saves(), id);
    ASSERT_FALSE(restored) << id;
    // Comparing the whole error also checks that the id comes back unchanged as the detail.
    EXPECT_EQ(restored.error(), (SavesError{SavesError::Kind::backup_missing, id}));
  }
  EXPECT_EQ(tree(launcher.saves()), before);
}

TEST(Restore, PutsTheBackupInPlaceAndLeavesNoStaging) {
  Launcher launcher;
  const fs::path content = launcher.content();
  fill(content);
  const auto made = create_backup_internal(launcher.app, launcher.saves());
  ASSERT_TRUE(made);
  const auto saved = tree(content);
  // Slot3 is not in the backup and must vanish, so a restore replaces the content folder instead
  // of copying over it.
  add_save(content, "Slot3");
  write_file(data_dir(content) / "Slot1" / "a.sav", "changed");

  ASSERT_TRUE(restore_backup_internal(launcher.app, launcher.saves(), made->id));
  EXPECT_EQ(tree(content), saved);
  // The listing of the parent folder shows that neither the ".restoring" nor the ".previous"
  // sibling is left after success.
  EXPECT_EQ(entries(content.parent_path()), std::vector<std::string>{"4D5307E6"});
  EXPECT_EQ(list_backups(launcher.backups()).size(), 1u);  // a restore makes no backup
}

TEST(Restore, OfAnEmptyBackupLeavesAnEmptyContentFolder) {
  Launcher launcher;
  const auto empty = create_backup_internal(launcher.app, launcher.saves());
  ASSERT_TRUE(empty);
  fill(launcher.content());
  ASSERT_TRUE(restore_backup_internal(launcher.app, launcher.saves(), empty->id));
  EXPECT_TRUE(fs::is_directory(launcher.content()));
  EXPECT_TRUE(fs::is_empty(launcher.content()));

  // Into a saves folder with no content folder at all.
  Launcher fresh;
  // With neither layout present, the content folder resolves to the profile layout, and the
  // restore has to create the folders leading to it.
  make_folder(fresh.backups() / "backup_1_manual" / "00000001" / "Slot1");
  ASSERT_TRUE(restore_backup_internal(fresh.app, fresh.saves(), "backup_1_manual"));
  EXPECT_TRUE(fs::is_directory(data_dir(fresh.content()) / "Slot1"));
}

TEST(Restore, KeepsTheSavesWhenAStepFails) {
  struct Case {
    const char* name;
    int failing_rename;  // 1: content aside, 2: staging into place; 0: the copy fails
    bool staging_left;
  };
  // A failed copy removes its incomplete staging folder. When a rename fails, the finished staging
  // folder stays behind. In all three cases the player's saves end up where they were.
  const Case cases[] = {{"copy", 0, false}, {"content aside", 1, true}, {"staging into place", 2, true}};
  for (const auto& c : cases) {
    Launcher launcher;
    const fs::path content = launcher.content();
    fill(launcher.backups() / "backup_5_manual");
    if (c.failing_rename == 0) add_fifo(launcher.backups() / "backup_5_manual" / "pipe");
    add_save(content, "Mine");
    const auto before = tree(content);
    int renames = 0;
    launcher.app.rename = [&](const fs::path& from, const fs::path& to) {
      // Calls are counted from 1, so 0 never matches and the FIFO is what fails that case. Only
      // the one chosen call fails: in case 2 later calls pass, which lets the restore move
      // ".previous" back to the content folder.
      if (++renames == c.failing_rename) return std::make_error_code(std::errc::io_error);
      return system_rename(from, to);
    };
    const auto restored = restore_backup_internal(launcher.app, launcher.saves(), "backup_5_manual");
    ASSERT_FALSE(restored) << c.name;
    EXPECT_EQ(restored.error().kind, SavesError::Kind::io) << c.name;
    if (c.failing_rename) {
      EXPECT_EQ(restored.error().detail, std::make_error_code(std::errc::io_error).message());
    }
    EXPECT_EQ(tree(content), before) << c.name;
    EXPECT_EQ(fs::exists(content.string() + ".restoring"), c.staging_left) << c.name;
    EXPECT_FALSE(fs::exists(content.string() + ".previous")) << c.name;
  }
}

// Thrown by a rename to stop a restore where a crash would.
struct Crash {};

TEST(Restore, ACrashBetweenTheRenamesIsRecoveredAtTheNextStart) {
  Launcher launcher;
  const fs::path content = launcher.content();
  fill(launcher.backups() / "backup_5_manual");
  add_save(content, "Mine");
  const auto mine = tree(content);
  int renames = 0;
  launcher.app.rename = [&](const fs::path& from, const fs::path& to) {
    // The first rename has moved the saves to ".previous". Throwing, unlike returning an error
    // code, skips the step that would put them back, which leaves the disk as a killed process
    // would.
    if (++renames == 2) throw Crash{};
    return system_rename(from, to);
  };
  EXPECT_THROW((void)restore_backup_internal(launcher.app, launcher.saves(), "backup_5_manual"), Crash);
  ASSERT_FALSE(fs::exists(content));
  ASSERT_TRUE(fs::exists(content.string() + ".previous"));
  ASSERT_TRUE(fs::exists(content.string() + ".restoring"));

  // Opening the saves folder before the start makes an empty content folder.
  ASSERT_TRUE(fs::create_directories(content));

  launcher.app.rename = system_rename;
  ASSERT_TRUE(prepare(launcher.app, launcher.saves(), launcher.root / "cache"));
  // The interrupted restore is undone, not completed: the player's own saves return and the staged
  // backup is dropped.
  EXPECT_EQ(tree(content), mine);
  EXPECT_EQ(entries(content.parent_path()), std::vector<std::string>{"4D5307E6"});
}

TEST(Restore, LeftoversOfAFinishedRestoreAreRemovedAndTheRestoredSavesKept) {
  Launcher launcher;
  const fs::path content = launcher.content();
  add_save(content, "Restored");
  // Here the content folder has saves in it, which marks the restore as finished. Putting
  // ".previous" back now would undo it, so both leftovers are deleted instead.
  add_save(fs::path(content.string() + ".previous"), "Replaced");
  add_save(fs::path(content.string() + ".restoring"), "Staged");
  const auto restored = tree(content);
  ASSERT_TRUE(recover_restore(launcher.saves(), system_rename));
  EXPECT_EQ(tree(content), restored);
  EXPECT_EQ(entries(content.parent_path()), std::vector<std::string>{"4D5307E6"});

  // A bare title folder's restore is recovered too.
  Launcher bare;
  const fs::path title = bare.saves() / "4D5307E6";
  // Only the ".previous" sibling exists, so looking up the content folder would give the profile
  // layout. Recovery has to check for the bare title folder's leftovers separately.
  add_save(fs::path(title.string() + ".previous"), "Mine");
  ASSERT_TRUE(recover_restore(bare.saves(), system_rename));
  EXPECT_TRUE(fs::exists(header_dir(title) / "Mine.header"));
}

}  // namespace
}  // namespace tolva::saves
