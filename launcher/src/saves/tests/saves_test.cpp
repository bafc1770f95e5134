/*
 * Checks how the saves code finds, judges and reports save folders, headers, backups and errors,
 * by building small folder trees and comparing the answers exactly. Many tests walk a table of
 * cases and name the failing one in the message. Variables reach the code through an env value
 * made for the test, so the real home folder plays no part; only the opener test changes the
 * process's own PATH. A save here is a header file paired with a data folder of the same stem, and
 * the tests vary which half is missing or empty.
 */
#include "saves/saves.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "saves/tests/fixture.h"

namespace tolva::saves {
namespace {

using namespace testing;
using json = nlohmann::ordered_json;

// Sets access and modification time alike, following links. The assertion returns from this helper
// only, so a failure here is recorded but the calling test runs on.
void set_mtime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// HOME wins when both variables are set, USERPROFILE stands in when it is absent, and with neither
// the paths start at the root.
TEST(Folders, ComeFromTheHomeFolder) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    fs::path saves, legacy;
  };
  const Case cases[] = {
      {{{"HOME", "/home/a"}, {"USERPROFILE", "/u"}}, "/home/a/Documents/Games Saves/Dunmere3-Tolva",
       "/home/a/.local/share/tolva"},
      {{{"USERPROFILE", "/u"}}, "/u/Documents/Games Saves/Dunmere3-Tolva", "/u/.local/share/tolva"},
      {{}, "/Documents/Games Saves/Dunmere3-Tolva", "/.local/share/tolva"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_folder(env_of(c.env)), c.saves);
    EXPECT_EQ(legacy_folder(env_of(c.env)), c.legacy);
  }
}

// The order of steps matters: each check sees one more folder than the last, so the bare folder
// wins only while the profile one is absent.
TEST(ContentFolder, PrefersTheProfileLayoutAndAcceptsABareTitleFolder) {
  TempDir dir;
  const fs::path profile = dir / "B13EBABEBABEBABE" / "4D5307E6";
  const fs::path bare = dir / "4D5307E6";
  EXPECT_EQ(find_dunmere3_content_dir(dir.path()), profile);  // neither exists
  make_folder(bare);
  EXPECT_EQ(find_dunmere3_content_dir(dir.path()), bare);
  make_folder(profile);
  EXPECT_EQ(find_dunmere3_content_dir(dir.path()), profile);
  EXPECT_EQ(header_dir(profile), profile / "Headers" / "00000001");
  EXPECT_EQ(data_dir(profile), profile / "00000001");
}

TEST(SaveEntries, SkipCacheAndHiddenEntries) {
  TempDir dir;
  // A missing folder reads as having no entries, not as a failure.
  EXPECT_TRUE(save_entries(dir / "missing").empty());
  make_folder(dir / "cache");
  write_file(dir / ".hidden", "");
  make_folder(dir / ".dot-folder");
  EXPECT_FALSE(has_saves(dir.path()));
  // The player's own files beside the saves are none of the game's.
  for (const char* name : {"notes.txt", "photos", "Dunmere 3 saves", "b13ebabebabebabe", "00000001", "Résumé.pdf"})
    write_file(dir / name / "x", "");
  // Each name above is a folder here, even notes.txt, since a file x was written below it. The
  // lower-case b13ebabebabebabe shows that letter case counts, and 00000001 that eight digits
  // alone are not enough.
  EXPECT_FALSE(has_saves(dir.path()));
  for (const char* name : {"B13EBABEBABEBABE", "4D5307E6", "0000000000000000", "achievements"}) make_folder(dir / name);
  for (const char* name : {"dlc-packages.json", "identity.toml", "identity.toml.bad", "vastrel-join-request.txt"})
    write_file(dir / name, "");
  auto found = save_entries(dir.path());
  std::vector<std::string> names;
  for (const auto& entry : found) names.push_back(entry.filename().string());
  // Folder listings come in no fixed order. Sorting by byte value puts digits first, then
  // capitals, then lower case, as the expected list has them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0000000000000000", "4D5307E6", "B13EBABEBABEBABE", "achievements",
                                             "dlc-packages.json", "identity.toml", "identity.toml.bad",
                                             "vastrel-join-request.txt"}));
  EXPECT_TRUE(has_saves(dir.path()));
}

TEST(CheckSavesFolder, RefusesFoldersThatCannotHoldSavesNamingThem) {
  TempDir dir;
  const fs::path home = dir / "home";
  make_folder(home / "Saves");
  write_file(home / "notes.txt", "");
  // A second path to the home folder, so comparing the path text alone would let it through.
  fs::create_directory_symlink(home, dir / "home-link");
  const auto env = env_of({{"HOME", home.string()}});
  struct Case {
    fs::path folder;
    const char* why;  // empty when accepted
  };
  // Paths are judged by where they lead: /usr/.. is the root, and a trailing slash or a link still
  // means home. Whole path parts are compared, so /processes is not taken for /proc. A folder that
  // does not exist yet, such as New/Saves, is accepted.
  const Case cases[] = {
      {"/", "it is the root folder"},
      {"/proc", "it is a system folder (/proc)"},
      {"/proc/1", "it is a system folder (/proc)"},
      {"/proc/self", "it is a system folder (/proc)"},
      {"/sys/kernel", "it is a system folder (/sys)"},
      {"/dev", "it is a system folder (/dev)"},
      {"/dev/shm/saves", "it is a system folder (/dev)"},
      {"/usr/..", "it is the root folder"},
      {home, "it is the home folder itself; choose a folder in it"},
      {home.string() + "/", "it is the home folder itself; choose a folder in it"},
      {dir / "home-link", "it is the home folder itself; choose a folder in it"},
      {home / "notes.txt", "it is a file, not a folder"},
      {home / "Saves", ""},
      {home / "New" / "Saves", ""},
      {"/processes", ""},
  };
  for (const auto& c : cases) {
    const auto checked = check_saves_folder(env, c.folder);
    if (!*c.why) {
      EXPECT_TRUE(checked) << c.folder << ": " << checked.error().detail;
      continue;
    }
    ASSERT_FALSE(checked) << c.folder;
    // The message names the folder as it was given, before any link or ".." is followed, while the
    // reason speaks of the place it leads to.
    EXPECT_EQ(checked.error(), SavesError::io(c.folder.string() + " cannot hold the saves: " + c.why));
  }
}

TEST(OrphanedHeaders, AreHeadersWithoutUsableData) {
  TempDir dir;
  const fs::path content = dir / "content";
  add_save(content, "Complete");
  // Nothing is made at the matching data path, the first way to be an orphan; the Empty header
  // below is the second, with a data folder that holds nothing.
  write_file(header_dir(content) / "NoData.header", "");
  write_file(header_dir(content) / "Empty.header", "");
  make_folder(data_dir(content) / "Empty");
  write_file(header_dir(content) / "File.header", "");
  // A data path that exists as a file does not make its header an orphan, so File is missing from
  // the expected list.
  write_file(data_dir(content) / "File", "a file, not a folder");
  write_file(header_dir(content) / "Bare", "");  // no extension: matched by its full name
  make_folder(data_dir(content) / "Bare");
  write_file(data_dir(content) / "Bare" / "x", "1");

  auto orphans = orphaned_headers(header_dir(content), data_dir(content));
  std::sort(orphans.begin(), orphans.end(), [](auto& a, auto& b) { return a.header < b.header; });
  EXPECT_EQ(orphans, (std::vector<OrphanedHeader>{
                         {header_dir(content) / "Empty.header", data_dir(content) / "Empty"},
                         {header_dir(content) / "NoData.header", data_dir(content) / "NoData"},
                     }));
  // Without a header folder there is nothing to match, so the answer is empty even though the data
  // folder exists.
  EXPECT_TRUE(orphaned_headers(dir / "missing", data_dir(content)).empty());
}

TEST(InspectSaves, ReportsStatusOfFixtureTrees) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& content)> build;
    bool has_saves;
    // Counts entries inside the data folders: files with content and folders count one each, empty
    // files count nothing. Two saves with two and one checkpoints give 3.
    std::uint64_t checkpoints;
    bool corrupted;
    const char* status;
  };
  // Having saves depends on entries being there, not on usable checkpoints, so a tree can have
  // saves and still be "empty". An orphaned header gives "corrupted" whatever the count: with 1
  // checkpoint in one case and 0 in another.
  const Case cases[] = {
      {"no saves folder", [](const fs::path&) {}, false, 0, false, "empty"},
      {"two saves", [](const fs::path& c) { add_save(c, "A", {{"1", "x"}, {"2", "y"}}), add_save(c, "B"); }, true, 3,
       false, "ok"},
      {"a save with an empty data folder",
       [](const fs::path& c) {
         add_save(c, "A");
         write_file(header_dir(c) / "B.header", "");
         // B now has a header and an empty data folder, which marks the tree corrupted while A
         // still supplies the one checkpoint.
         make_folder(data_dir(c) / "B");
       },
       true, 1, true, "corrupted"},
      {"a data path that is a file",
       [](const fs::path& c) {
         add_save(c, "A");
         write_file(header_dir(c) / "B.header", "");
         write_file(data_dir(c) / "B", "");
       },
       true, 1, false, "ok"},
      {"only empty checkpoint files", [](const fs::path& c) { add_save(c, "A", {{"1", ""}, {"2", ""}}); }, true, 0,
       false, "empty"},
      {"a folder inside a save counts",
       [](const fs::path& c) {
         add_save(c, "A", {});
         // The save starts with no checkpoint files, so the count of 1 comes from this folder
         // alone.
         make_folder(data_dir(c) / "A" / "sub");
       },
       true, 1, false, "ok"},
      {"a header alone is a save", [](const fs::path& c) { write_file(header_dir(c) / "A.header", ""); }, true, 0,
       true, "corrupted"},
  };
  for (const auto& c : cases) {
    // A new launcher for each case keeps one case's tree out of the next.
    Launcher launcher;
    launcher.app.env = env_of({{"XDG_DATA_HOME", (launcher.root / "data").string()}});
    const fs::path saves = launcher.root / "saves";
    const fs::path content = saves / "B13EBABEBABEBABE" / "4D5307E6";
    c.build(content);
    const SaveStatus status = inspect_saves(launcher.app.env, saves);
    EXPECT_EQ(status.has_saves, c.has_saves) << c.name;
    EXPECT_EQ(status.checkpoint_count, c.checkpoints) << c.name;
    EXPECT_EQ(status.is_corrupted, c.corrupted) << c.name;
    EXPECT_EQ(status.status, c.status) << c.name;
    // The path is reported even when nothing was built there, as in the first case.
    EXPECT_EQ(status.save_path, content.string()) << c.name;
  }
}

TEST(InspectSaves, GivesTheNewestHeaderTimeAndTheBackups) {
  Launcher launcher;
  const fs::path content = launcher.content();
  add_save(content, "A");
  add_save(content, "B");
  // A is the newer header though B was written after it. The nanoseconds are cut to whole
  // milliseconds, not rounded up: 1700000000 s and 999999999 ns give 1700000000999.
  set_mtime(header_dir(content) / "A.header", 1'700'000'000, 999'999'999);
  set_mtime(header_dir(content) / "B.header", 1'600'000'000, 0);
  make_folder(launcher.backups() / "backup_5_manual");
  make_folder(launcher.backups() / "backup_7_auto_before_reset");

  const json j = inspect_saves(launcher.app.env, launcher.saves());
  // Comparing dumped text checks the order of the keys as well as their values. Backup times are
  // seconds in the name and milliseconds here, so backup_5 gives 5000.
  EXPECT_EQ(j.dump(), json::parse(R"({"hasSaves":true,"checkpointCount":2,"isCorrupted":false,"status":"ok",)"
                                   R"("savePath":")" + content.string() +
                                   R"(","lastSavedMs":1700000000999,"backups":[)"
                                   R"({"id":"backup_7_auto_before_reset","createdMs":7000,"kind":"beforeReset","sizeBytes":0},)"
                                   R"({"id":"backup_5_manual","createdMs":5000,"kind":"manual","sizeBytes":0}]})")
                          .dump());

  // Without a data folder the status still comes, with no backups.
  const SaveStatus no_data = inspect_saves(env_of({}), launcher.saves());
  EXPECT_EQ(no_data.status, "ok");
  EXPECT_TRUE(no_data.backups.empty());
  // With no header to take a time from, the field is null instead of zero.
  EXPECT_EQ(json(inspect_saves(env_of({}), launcher.root / "none"))["lastSavedMs"], nullptr);
}

// Time and kind are read independently, so a bad number still leaves the kind and an unknown kind
// still leaves the time. With no underscore after the number, as in backup_5, neither is found.
TEST(BackupInfo, ParsesTimeAndKindFromTheName) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> created_ms;
    std::optional<BackupKind> kind;
  };
  // The limit applies after seconds become milliseconds: 18446744073709551 times 1000 still fits
  // in 64 bits, and one second more does not.
  const Case cases[] = {
      {"backup_900_manual", 900'000, BackupKind::manual},
      {"backup_900_auto_before_move", 900'000, BackupKind::before_move},
      {"backup_1_auto_before_repair", 1000, BackupKind::before_repair},
      {"backup_1_auto_before_reset", 1000, BackupKind::before_reset},
      {"backup_1_auto_before_replace", 1000, BackupKind::before_replace},
      {"backup_x_manual", std::nullopt, BackupKind::manual},
      {"backup_+5_manual", 5000, BackupKind::manual},
      {"backup_+_manual", std::nullopt, BackupKind::manual},
      {"backup_-5_manual", std::nullopt, BackupKind::manual},
      {"backup__manual", std::nullopt, BackupKind::manual},
      {"backup_5_Manual", 5000, std::nullopt},
      {"backup_5_other", 5000, std::nullopt},
      {"backup_5", std::nullopt, std::nullopt},
      {"backup_18446744073709551616_manual", std::nullopt, BackupKind::manual},  // past 64 bits
      {"backup_18446744073709551_manual", 18446744073709551000u, BackupKind::manual},
      {"backup_18446744073709552_manual", std::nullopt, BackupKind::manual},     // past 64 bits in ms
      {"mine", std::nullopt, std::nullopt},
  };
  TempDir dir;
  for (const auto& c : cases) {
    make_folder(dir / c.name);
    const auto info = backup_info(dir / c.name);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->id, c.name);
    EXPECT_EQ(info->created_ms, c.created_ms) << c.name;
    EXPECT_EQ(info->kind, c.kind) << c.name;
  }
  // No info comes back for a name with a byte that UTF-8 never uses, nor for the root, whose last
  // path part is empty.
  EXPECT_FALSE(backup_info(dir / "bad\xff"));
  EXPECT_FALSE(backup_info("/"));
}

// Equal times fall back to the name in descending order, so manual precedes auto at 30, and
// "other" precedes "aaa" among the undated.
TEST(ListBackups, OrdersNewestFirstWithUndatedLast) {
  TempDir dir;
  for (const char* name : {"backup_20_manual", "other", "backup_30_auto_before_move", "backup_30_manual", "aaa"})
    make_folder(dir / name);
  // This file and the link below carry the newest times, so they would head the list if anything
  // but real folders were accepted.
  write_file(dir / "backup_40_manual", "a regular file");
  fs::create_directory_symlink(dir / "backup_20_manual", dir / "backup_50_manual");
  EXPECT_EQ(ids(list_backups(dir.path())), (std::vector<std::string>{"backup_30_manual", "backup_30_auto_before_move",
                                                                      "backup_20_manual", "other", "aaa"}));
  EXPECT_TRUE(list_backups(dir / "missing").empty());
}

TEST(DirSize, AddsFilesBelowAndLinksThemselves) {
  TempDir dir;
  write_file(dir / "a", "12345");
  write_file(dir / "sub" / "deeper" / "b", "123");
  // The link's target does not exist. Its own size is the length of the target text, 13
  // characters, which makes the whole folder 5 + 13 + 3 = 21 bytes.
  fs::create_symlink("a-target-name", dir / "link");
  EXPECT_EQ(dir_size(dir / "sub"), 3u);  // folders add only what is below them
  EXPECT_EQ(dir_size(dir.path()), 5u + 13u + 3u);
  EXPECT_EQ(dir_size(dir / "missing"), 0u);
}

TEST(SavesError, HasItsJsonAndDiagnosticForms) {
  struct Case {
    SavesError error;
    const char* json;
    const char* diagnostic;
  };
  // The kind is written in camel case for JSON and with a leading capital in the diagnostic. An
  // empty detail drops the JSON key and the brackets.
  const Case cases[] = {
      {{SavesError::Kind::destination_has_saves, "/x"}, R"({"kind":"destinationHasSaves","detail":"/x"})",
       R"(DestinationHasSaves("/x"))"},
      {{SavesError::Kind::nested_folders, {}}, R"({"kind":"nestedFolders"})", "NestedFolders"},
      {{SavesError::Kind::backup_missing, "b"}, R"({"kind":"backupMissing","detail":"b"})", R"(BackupMissing("b"))"},
      {SavesError::io("say \"no\"\\\n"), R"({"kind":"io","detail":"say \"no\"\\\n"})", R"(Io("say \"no\"\\\n"))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json(c.error).dump(), c.json);
    EXPECT_EQ(diagnostic_text(c.error), c.diagnostic);
  }
  EXPECT_EQ(SavesError::io("/p", std::make_error_code(std::errc::permission_denied)).detail,
            "/p: Permission denied");
}

TEST(BackupsDir, IsMadeInTheDataFolder) {
  Launcher launcher;
  const auto made = backups_dir(launcher.app.env);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, launcher.backups());
  EXPECT_TRUE(fs::is_directory(launcher.backups()));

  // With no variables set there is no data folder to put backups in, and the error must still
  // carry some text.
  const auto none = backups_dir(env_of({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, SavesError::Kind::io);
  EXPECT_FALSE(none.error().detail.empty());

  // A regular file stands where the data home should be, so no folder can be created below it.
  write_file(launcher.root / "file", "");
  const auto blocked = backups_dir(env_of({{"XDG_DATA_HOME", (launcher.root / "file").string()}}));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, SavesError::Kind::io);
}

// Runs with PATH set to `path` for the scope.
class PathVariable {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned.
  explicit PathVariable(const fs::path& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathVariable() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(OpenSavesFolder, MakesTheContentFolderAndStartsTheOpener) {
  TempDir dir;
  const fs::path bin = dir / "bin";
  write_file(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  {
    PathVariable path(bin);
    EXPECT_TRUE(open_saves_folder_internal(dir / "saves"));
  }
  EXPECT_TRUE(fs::is_directory(dir / "saves" / "B13EBABEBABEBABE" / "4D5307E6"));

  // This PATH names a folder that was never made, so xdg-open cannot be found and starting it
  // fails.
  PathVariable path(dir / "empty");
  const auto failed = open_saves_folder_internal(dir / "saves");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("os error"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace tolva::saves
