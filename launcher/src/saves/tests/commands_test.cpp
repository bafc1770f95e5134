/*
 * Checks the saves commands against real folders. A typical test builds a launcher in a temporary
 * folder, fills its current or legacy saves folder, calls a command and then reads back both the
 * answer and the disk. Answers are JSON values or JSON errors, while the disk is judged through
 * tree snapshots, the backup list and the folder recorded in launcher.toml. Snapshots have to be
 * taken before the command, since it changes the folders in place. Where a command takes a boolean
 * right after the app, it says whether the game is running; the last one of a folder change allows
 * replacing saves in the destination.
 */
#include "saves/folder_operations.h"
#include "saves/status_operations.h"

#include <gtest/gtest.h>

#include "saves/backups.h"
#include "saves/tests/fixture.h"
#include "settings/settings.h"

namespace tolva::saves {
namespace {

using namespace testing;
using json = nlohmann::ordered_json;
using Tree = std::map<std::string, std::string>;

// Reads the settings back from disk, so it sees what a command really wrote. A file that cannot be
// loaded and a file without a saves folder both give nullopt.
std::optional<std::string> recorded_folder(const Launcher& launcher) {
  const auto file = settings::SettingsPaths::load_launcher_file(launcher.launcher_file());
  return file ? file->saves_folder : std::nullopt;
}

json io(const std::string& detail) { return {{"kind", "io"}, {"detail", detail}}; }

void fill(const fs::path& saves) {
  add_save(saves / "B13EBABEBABEBABE" / "4D5307E6", "Slot1");
  write_file(saves / "vastrel-join-request.txt", "CODE");
}

TEST(ChangeSavesFolder, RefusesWhileTheGameRuns) {
  Launcher launcher;
  fill(launcher.saves());
  // The snapshot covers the home and data folders alike, so a stray backup or settings file would
  // show up too; tree leaves out only the lock file.
  const Tree before = tree(launcher.root.path());
  const auto answer = commands::change_saves_folder(launcher.app, true, (launcher.root / "new").string(), false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), io("the game is running"));
  EXPECT_EQ(tree(launcher.root.path()), before);
}

TEST(ChangeSavesFolder, RefusesNestedFoldersWithoutBackingUp) {
  Launcher launcher;
  // Without saves in the current folder the legacy folder is the source.
  for (bool with_saves : {false, true}) {
    // The pass without saves has to come first, because both passes share one launcher and the
    // filled folder stays filled.
    if (with_saves) fill(launcher.saves());
    const fs::path source = with_saves ? launcher.saves() : launcher.legacy();
    const auto answer = commands::change_saves_folder(launcher.app, false, (source / "inner").string(), false);
    ASSERT_FALSE(answer);
    // Comparing the dumped text also proves that this error carries no detail key.
    EXPECT_EQ(answer.error().dump(), R"({"kind":"nestedFolders"})");
    EXPECT_TRUE(list_backups(launcher.backups()).empty());
    EXPECT_EQ(recorded_folder(launcher), std::nullopt);
  }
}

TEST(ChangeSavesFolder, ReplacesADestinationsSavesOnlyWhenAsked) {
  Launcher launcher;
  fill(launcher.saves());
  const fs::path to = launcher.root / "to";
  add_save(to / "B13EBABEBABEBABE" / "4D5307E6", "Theirs");
  write_file(to / "vastrel-join-request.txt", "OLD");
  write_file(to / "other.txt", "stays");
  const std::string folder = to.string() + "/";  // the detail is the text as sent

  const auto refused = commands::change_saves_folder(launcher.app, false, folder, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (json{{"kind", "destinationHasSaves"}, {"detail", folder}}));
  EXPECT_TRUE(list_backups(launcher.backups()).empty());

  const auto replaced = commands::change_saves_folder(launcher.app, false, folder, true);
  ASSERT_TRUE(replaced) << replaced.error().dump();
  EXPECT_EQ(*replaced, folder);
  EXPECT_EQ(recorded_folder(launcher), folder);
  EXPECT_EQ(read_file(to / "vastrel-join-request.txt"), "CODE");
  EXPECT_EQ(read_file(to / "other.txt"), "stays");
  std::vector<std::optional<BackupKind>> kinds;
  for (const auto& info : list_backups(launcher.backups())) kinds.push_back(info.kind);
  // The clock stands still, so both backups are made in the same second; sorting keeps the test
  // from depending on how the list orders them.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::optional<BackupKind>>{BackupKind::before_move, BackupKind::before_replace}));
  // The saves lock's file came with the lock the move held on the folder.
  EXPECT_EQ(entries(to), (std::vector<std::string>{".tolva-game.lock", "B13EBABEBABEBABE", "other.txt",
                                                   "vastrel-join-request.txt"}));
}

TEST(ChangeSavesFolder, TakesTheLegacySavesWhenTheCurrentFolderHasNone) {
  Launcher launcher;
  fill(launcher.legacy());
  const Tree legacy = tree(launcher.legacy());
  const fs::path to = launcher.root / "deep" / "new";
  const auto answer = commands::change_saves_folder(launcher.app, false, to.string(), false);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(tree(to), legacy);
  EXPECT_EQ(recorded_folder(launcher), to.string());
}

TEST(ChangeSavesFolder, ToTheSameFolderMovesNothingAndRecordsIt) {
  Launcher launcher;
  fill(launcher.saves());
  const Tree before = tree(launcher.saves());
  const auto answer = commands::change_saves_folder(launcher.app, false, launcher.saves().string(), false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, launcher.saves().string());
  EXPECT_EQ(tree(launcher.saves()), before);
  EXPECT_TRUE(list_backups(launcher.backups()).empty());
  // Choosing the folder already in use still writes it to the settings, where before it was only
  // the default.
  EXPECT_EQ(recorded_folder(launcher), launcher.saves().string());

  // A new folder is made with its parents even with no saves anywhere.
  Launcher empty;
  const fs::path to = empty.root / "a" / "b" / "c";
  ASSERT_TRUE(commands::change_saves_folder(empty.app, false, to.string(), false));
  EXPECT_TRUE(fs::is_directory(to));
  EXPECT_EQ(recorded_folder(empty), to.string());
}

TEST(ChangeSavesFolder, PutsTheSavesBackWhenTheSettingsCannotBeWritten) {
  Launcher launcher;
  fill(launcher.saves());
  const fs::path to = launcher.root / "new-saves";
  write_file(to / "vastrel-join-request.txt", "OLD");
  // A setting the rewrite keeps makes the settings file outgrow the record
  // however long the test's folder is (the record holds two paths, the file one).
  write_file(launcher.launcher_file(), "seen_release_notes = \"" + std::string(512, '9') + "\"\n");
  const Tree saves = tree(launcher.saves());
  const Tree destination = tree(to);
  // The move's record holds both folders and the names it moves.
  std::size_t record = launcher.saves().native().size() + to.native().size() + 2;
  // Each moved name takes its length plus one byte: 16 + 1 for the profile folder and 24 + 1 for
  // the join request, so 42 bytes on top of the two paths and their 2 bytes.
  for (const auto& entry : save_entries(launcher.saves())) record += entry.filename().native().size() + 1;
  commands::Answer answer;
  {
    // The failure has to strike at the settings and not at the record. The kept release notes line
    // alone is 536 bytes, and the rewrite adds the new folder to it, which takes it past the
    // limit.
    FileSizeLimit limit(record);  // the saves, their backups and the record fit, the settings file doesn't
    answer = commands::change_saves_folder(launcher.app, false, to.string(), true);
  }
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["kind"], "io");
  EXPECT_TRUE(answer.error()["detail"].get<std::string>().find("launcher.toml") != std::string::npos) << answer.error();
  // A record left here would make the next recover_move act on a move that was already undone.
  EXPECT_FALSE(fs::exists(launcher.root / "data" / settings::kApplicationId / "saves-move"));
  EXPECT_EQ(tree(launcher.saves()), saves);
  EXPECT_EQ(tree(to), destination);
  EXPECT_EQ(recorded_folder(launcher), std::nullopt);
  EXPECT_EQ(list_backups(launcher.backups()).size(), 2u);  // the backups before the move stay
}

TEST(ChangeSavesFolder, RefusesARelativeFolder) {
  Launcher launcher;
  fill(launcher.saves());
  const auto answer = commands::change_saves_folder(launcher.app, false, "relative/saves", false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), io("not an absolute folder: relative/saves"));
}

TEST(ChangeSavesFolder, RefusesFoldersThatCannotHoldSaves) {
  Launcher launcher;
  fill(launcher.saves());
  write_file(launcher.home() / "notes.txt", "mine");
  const Tree before = tree(launcher.root.path());
  const std::vector<std::string> refused{"/",      "/proc/1", "/proc/self", "/sys", "/dev/shm", launcher.home().string(),
                                         (launcher.home() / "notes.txt").string()};
  // Replacing is allowed here, so a refusal can only come from the folder itself. The reason after
  // the colon may differ by folder, and the loop checks just the part before it.
  for (const std::string& folder : refused) {
    const auto answer = commands::change_saves_folder(launcher.app, false, folder, true);
    ASSERT_FALSE(answer) << folder;
    EXPECT_EQ(answer.error()["kind"], "io");
    EXPECT_TRUE(answer.error()["detail"].get<std::string>().starts_with(folder + " cannot hold the saves: "))
        << answer.error();
  }
  EXPECT_EQ(tree(launcher.root.path()), before);
  EXPECT_EQ(recorded_folder(launcher), std::nullopt);
  // Settings edited by hand to such a folder: the commands that change saves refuse it too.
  ASSERT_TRUE(settings::settings_paths(launcher.app.env)->set_saves_folder(launcher.home()));
  // The three commands run before the first check. No backup_1000_manual exists here, yet the
  // restore must answer about the folder: the folder is checked before the id is looked up.
  for (const auto& answer : {commands::repair_saves(launcher.app, false), commands::reset_saves(launcher.app, false),
                             commands::restore_save_backup(launcher.app, false, "backup_1000_manual")})
    EXPECT_EQ(answer.error(), io(launcher.home().string() + " cannot hold the saves: it is the home folder itself; "
                                                            "choose a folder in it"));
}

TEST(SavesCommands, ReportSettingsFailuresInTheirOwnForms) {
  App app{.env = env_of({})};  // no home, no data folder
  const auto status = commands::get_save_status(app);
  ASSERT_FALSE(status);
  // The status and open commands answer a settings failure with bare text, while the ones below
  // wrap the same text as an io error.
  ASSERT_TRUE(status.error().is_string());
  const std::string text = status.error();
  EXPECT_EQ(commands::open_saves_folder(app).error(), text);
  for (const auto& answer : {commands::repair_saves(app, false), commands::reset_saves(app, false),
                             commands::create_save_backup(app), commands::restore_save_backup(app, false, "x"),
                             commands::change_saves_folder(app, false, "/x", false)})
    EXPECT_EQ(answer.error(), io(text));
}

TEST(SavesCommands, RefuseToChangeTheSavesWhileTheGameRuns) {
  Launcher launcher;
  fill(launcher.saves());
  ASSERT_TRUE(create_backup_internal(launcher.app, launcher.saves()));
  // Lost gets a header without the data folder that add_save would pair with it, so the repair is
  // refused over an irregular save and not over intact ones.
  write_file(header_dir(launcher.content()) / "Lost.header", "");
  const Tree before = tree(launcher.root.path());
  for (const auto& answer : {commands::repair_saves(launcher.app, true), commands::reset_saves(launcher.app, true),
                             commands::restore_save_backup(launcher.app, true, "backup_1000_manual")})
    EXPECT_EQ(answer.error(), io("the game is running: close it first"));
  EXPECT_EQ(tree(launcher.root.path()), before);
}

TEST(SavesCommands, BackUpRepairResetAndRestore) {
  Launcher launcher;
  fill(launcher.saves());
  const Tree saved = tree(launcher.content());

  const auto repaired = commands::repair_saves(launcher.app, false);
  ASSERT_TRUE(repaired);
  EXPECT_EQ(*repaired, 0);
  EXPECT_TRUE(list_backups(launcher.backups()).empty());

  const auto made = commands::create_save_backup(launcher.app);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["kind"], "manual");
  const auto status = commands::get_save_status(launcher.app);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["status"], "ok");
  EXPECT_EQ((*status)["backups"], json::array({*made}));

  // The clock moves only through tick, and backup ids carry its seconds, so a backup made from
  // here on gets 1001 instead of the manual one's 1000.
  launcher.tick();
  const auto reset = commands::reset_saves(launcher.app, false);
  ASSERT_TRUE(reset);
  EXPECT_EQ(*reset, nullptr);
  EXPECT_EQ((*commands::get_save_status(launcher.app))["status"], "empty");

  // Joined to the backups folder this id would lead back to that folder, which exists; it must
  // still be answered as missing.
  const auto missing = commands::restore_save_backup(launcher.app, false, "../backups");
  EXPECT_EQ(missing.error(), (json{{"kind", "backupMissing"}, {"detail", "../backups"}}));
  const auto restored = commands::restore_save_backup(launcher.app, false, (*made)["id"]);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, nullptr);
  EXPECT_EQ(tree(launcher.content()), saved);
  EXPECT_EQ(list_backups(launcher.backups()).size(), 2u);
}

TEST(SavesCommands, ABackupBeyondTenDropsTheOldest) {
  Launcher launcher;
  // Ten backups from seconds 1 to 10 exist before the new one at 1000. It is the eleventh, so
  // backup_1 goes, and the list runs from 1000 down to 2. Text order would put backup_9 at one
  // end, so the seconds must be compared as numbers.
  for (int second = 1; second <= 10; ++second)
    make_folder(launcher.backups() / ("backup_" + std::to_string(second) + "_manual"));
  ASSERT_TRUE(commands::create_save_backup(launcher.app));
  const auto backups = (*commands::get_save_status(launcher.app))["backups"];
  ASSERT_EQ(backups.size(), 10u);
  EXPECT_EQ(backups.front()["id"], "backup_1000_manual");
  EXPECT_EQ(backups.back()["id"], "backup_2_manual");
}

TEST(PickSavesFolder, AnswersTheChoiceOrNull) {
  EXPECT_EQ(*commands::pick_saves_folder([] { return std::nullopt; }), nullptr);
  // The byte ff is not valid UTF-8, which JSON text requires, so the answer holds the replacement
  // character U+FFFD, bytes EF BF BD.
  EXPECT_EQ(*commands::pick_saves_folder([] { return fs::path("/home/p/Saves\xff"); }), "/home/p/Saves\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolva::saves
