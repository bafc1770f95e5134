/*
 * Exercises moving a saves folder, from single helpers up to the recovery after a crash and the
 * first preparation of the folders. A move shifts the game's top-level entries, sets aside what
 * they replace, and either completes or puts both folders back; the tests prove this by comparing
 * tree snapshots from before and after. Failures are forced with an injected rename that fails as
 * across file systems, with a file size limit or with a small tmpfs. The recovery test depends on
 * an order: the record is written first, then the entries move, then the settings name the new
 * folder.
 */
#include "saves/move.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "saves/backups.h"
#include "saves/tests/fixture.h"

namespace tolva::saves {
namespace {

using namespace testing;
using Tree = std::map<std::string, std::string>;

// A saves folder as the game leaves it: the profile's content folder with
// two saves, installed content beside it and a cache the launcher ignores.
void fill_saves(const fs::path& saves) {
  // Three top-level entries count as the game's: this profile folder, the folder of zeros and the
  // join request file. That is the 3 which the tests below expect from a move; the cache does not
  // count.
  const fs::path content = saves / "B13EBABEBABEBABE" / "4D5307E6";
  add_save(content, "Slot1", {{"a.sav", "one"}, {"b.sav", "two"}});
  // The 3000 bytes must stay below the 3500 limit in AFailedCopyOnOneFileSystemPutsEverythingBack,
  // or that test would no longer fail on its 4096 byte file alone.
  add_save(content, "Slot2", {{"a.sav", std::string(3000, 'x')}});
  write_file(saves / "0000000000000000" / "4D5307E6" / "00000002" / "Pack" / "data", "content package");
  write_file(saves / "vastrel-join-request.txt", "CODE-1234");
  write_file(saves / "cache" / "shaders", "not a save");
}

Tree without_cache(Tree t) {
  std::erase_if(t, [](const auto& entry) { return entry.first.starts_with("cache"); });
  return t;
}

TEST(Canonical, ResolvesLinksDotsAndMissingTails) {
  TempDir dir;
  make_folder(dir / "real" / "sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const fs::path real = fs::canonical(dir / "real");
  struct Case {
    fs::path path, want;
  };
  const Case cases[] = {
      {dir / "link", real},
      {dir / "link" / ".", real},
      {dir / "link" / "sub" / "..", real},
      {dir / "link/", real},
      {dir / "link" / "new" / "deeper", real / "new" / "deeper"},
      {dir / "link" / "new" / "..", dir / "link" / "new" / ".."},  // a missing folder's ".." is left alone
      {"/", "/"},
  };
  // Paths compare element by element, and a trailing slash counts as an empty last element, so
  // link/ has to lose its slash to equal the resolved folder.
  for (const auto& c : cases) EXPECT_EQ(saves::canonical(c.path), c.want) << c.path;
}

TEST(MoveSaves, OntoItselfDoesNothing) {
  TempDir dir;
  fill_saves(dir / "saves");
  fs::create_directory_symlink(dir / "saves", dir / "link");
  const Tree before = tree(dir / "saves");
  // Replacing is not allowed although the folder holds saves: the move must see that both paths
  // name one folder before it looks for saves in the destination.
  for (const fs::path& to : {dir / "saves", dir / "link", dir / "saves" / ".", dir / "saves/"}) {
    const auto moved = move_saves(dir / "saves", to, false);
    ASSERT_TRUE(moved) << to;
    EXPECT_EQ(*moved, 0u);
  }
  EXPECT_EQ(tree(dir / "saves"), before);
}

TEST(MoveSaves, RefusesNestedFolders) {
  TempDir dir;
  fill_saves(dir / "a" / "saves");
  // The destination lies inside the source, existing or not, then around it, and at last inside a
  // source that does not exist. Passing true for replacing must not lift the refusal.
  for (const auto& [from, to] : std::vector<std::pair<fs::path, fs::path>>{
           {dir / "a" / "saves", dir / "a" / "saves" / "0000000000000000"},
           {dir / "a" / "saves", dir / "a" / "saves" / "not" / "yet"},
           {dir / "a" / "saves", dir / "a"},
           {dir / "empty", dir / "empty" / "inner"},
       }) {
    const auto moved = move_saves(from, to, true);
    ASSERT_FALSE(moved) << to;
    EXPECT_EQ(moved.error(), (SavesError{SavesError::Kind::nested_folders, {}}));
  }
  EXPECT_FALSE(fs::exists(dir / "a" / "saves" / "not"));
  // Names are compared whole: "saves2" is beside "saves", not inside it.
  EXPECT_TRUE(move_saves(dir / "a" / "saves", dir / "a" / "saves2", false));
}

TEST(MoveSaves, RefusesADestinationWithSavesUnlessReplacing) {
  TempDir dir;
  fill_saves(dir / "from");
  write_file(dir / "to" / "vastrel-join-request.txt", "OLD");
  write_file(dir / "to" / "mine.txt", "stays");
  const Tree source = tree(dir / "from");
  const Tree destination = tree(dir / "to");

  const auto refused = move_saves(dir / "from", dir / "to", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (SavesError{SavesError::Kind::destination_has_saves, (dir / "to").string()}));
  EXPECT_EQ(tree(dir / "from"), source);
  EXPECT_EQ(tree(dir / "to"), destination);

  // A source without saves moves nothing whatever the destination holds.
  make_folder(dir / "nothing" / ".hidden");
  // A hidden folder and a cache are not saves, so this source counts as empty. The move then
  // answers 0 instead of destination_has_saves, and does not create a missing destination.
  make_folder(dir / "nothing" / "cache");
  const auto none = move_saves(dir / "nothing", dir / "to", false);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  const auto nowhere = move_saves(dir / "nothing", dir / "new", false);
  ASSERT_TRUE(nowhere);
  EXPECT_FALSE(fs::exists(dir / "new"));

  const auto replaced = move_saves(dir / "from", dir / "to", true);
  ASSERT_TRUE(replaced) << replaced.error().detail;
  EXPECT_EQ(*replaced, 3u);
  Tree want = without_cache(source);
  want["mine.txt"] = "stays";
  EXPECT_EQ(tree(dir / "to"), want);  // no replaced entry left aside
  EXPECT_EQ(tree(dir / "from"), (Tree{{"cache", "<dir>"}, {"cache/shaders", "not a save"}}));
}

TEST(MoveSaves, LeavesWhatAnInterruptedMoveSetAside) {
  TempDir dir;
  write_file(dir / "from" / "identity.toml", "new");
  write_file(dir / "to" / "identity.toml", "old");
  // This name has the form under which a move sets a replaced entry aside. Moving identity.toml
  // has to set the old one aside too, and must neither overwrite this leftover nor delete it with
  // its own.
  write_file(dir / "to" / ".tolva-replaced-0-identity.toml", "set aside by a move that never finished");
  ASSERT_TRUE(move_saves(dir / "from", dir / "to", true));
  EXPECT_EQ(tree(dir / "to"), (Tree{{".tolva-replaced-0-identity.toml", "set aside by a move that never finished"},
                                    {"identity.toml", "new"}}));
}

TEST(MoveSaves, CopiesWhenRenameCannotCrossFileSystems) {
  TempDir dir;
  fill_saves(dir / "from");
  const Tree source = tree(dir / "from");
  const auto moved = move_saves(dir / "from", dir / "deep" / "to", false, cross_device_rename);
  ASSERT_TRUE(moved) << moved.error().detail;
  EXPECT_EQ(*moved, 3u);
  EXPECT_EQ(tree(dir / "deep" / "to"), without_cache(source));
  EXPECT_EQ(save_entries(dir / "from").size(), 0u);
}

TEST(MoveSaves, MovesBetweenTheDiskAndATmpfs) {
  TempDir dir;
  // Declared after the temporary folder so that it is destroyed first: the tmpfs must be unmounted
  // before the folder around it goes away.
  Tmpfs other(dir / "tmpfs");
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): the copy path is tested through an "
                                        "injected cross-device rename";
  fill_saves(dir / "disk");
  const Tree source = without_cache(tree(dir / "disk"));
  for (const auto& [from, to] : std::vector<std::pair<fs::path, fs::path>>{{dir / "disk", other.path() / "saves"},
                                                                          {other.path() / "saves", dir / "back"}}) {
    const auto moved = move_saves(from, to, false);
    ASSERT_TRUE(moved) << moved.error().detail;
    EXPECT_EQ(*moved, 3u);
    EXPECT_EQ(tree(to), source);
    EXPECT_TRUE(save_entries(from).empty()) << from;
  }
}

TEST(MoveSaves, AFailedCopyPutsEverythingBack) {
  TempDir dir;
  Tmpfs small(dir / "small", "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  fill_saves(dir / "from");
  // 256 KiB cannot fit into 64 KiB, so the copy breaks off whatever the order of the entries. The
  // old join request was to be replaced and must come back as well.
  write_file(dir / "from" / "achievements" / "large", std::string(256 * 1024, 'z'));  // more than the tmpfs holds
  write_file(small.path() / "vastrel-join-request.txt", "OLD");
  write_file(small.path() / "mine.txt", "stays");
  const Tree source = tree(dir / "from");
  const Tree destination = tree(small.path());

  const auto moved = move_saves(dir / "from", small.path(), true);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, SavesError::Kind::io);
  EXPECT_TRUE(moved.error().detail.find(" into " + small.path().string() + ": ") != std::string::npos)
      << moved.error().detail;
  EXPECT_EQ(tree(dir / "from"), source);
  EXPECT_EQ(tree(small.path()), destination);
}

TEST(MoveSaves, AFailedCopyOnOneFileSystemPutsEverythingBack) {
  TempDir dir;
  fill_saves(dir / "from");
  write_file(dir / "from" / "achievements" / "large", std::string(4096, 'z'));
  write_file(dir / "to" / "0000000000000000" / "old", "replaced, then put back");
  const Tree source = tree(dir / "from");
  const Tree destination = tree(dir / "to");
  Result<std::uint64_t> moved = 0u;
  {
    // The largest file of fill_saves has 3000 bytes and fits, while the 4096 byte one does not;
    // entries copied before it have to be taken back.
    FileSizeLimit limit(3500);  // every save file fits but the last
    moved = move_saves(dir / "from", dir / "to", true, cross_device_rename);
  }
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, SavesError::Kind::io);
  EXPECT_EQ(tree(dir / "from"), source);
  EXPECT_EQ(tree(dir / "to"), destination);
}

Tree only_foreign(Tree t) {
  std::erase_if(t, [](const auto& entry) {
    // The first path component decides for the whole subtree: photos/dog.jpg stays because photos
    // is no game entry, while a file deep in a profile folder goes with it.
    const std::string top = fs::path(entry.first).begin()->string();
    return is_game_entry(top) || top == "cache";
  });
  return t;
}

// The player's own files and folders, as they keep them beside the saves.
Tree add_foreign(const fs::path& folder, const std::string& tag) {
  // Both folders get the same names but a different tag in each text, so a file that crossed over
  // or was overwritten would show in the snapshot.
  write_file(folder / "taxes.pdf", "taxes " + tag);
  write_file(folder / "photos" / "dog.jpg", std::string(5000, 'd') + tag);
  write_file(folder / "photos" / "2026" / "Été à Ørsted.png", "summer " + tag);
  write_file(folder / ".config" / "app.ini", "hidden " + tag);
  write_file(folder / "Sauvegardes de Ångström" / "notes", "nested " + tag);
  return only_foreign(tree(folder));
}

TEST(MoveSaves, TouchesOnlyTheGamesEntriesInBothFolders) {
  for (const bool cross_device : {false, true}) {
    TempDir dir;
    fill_saves(dir / "from");
    const Tree game = without_cache(tree(dir / "from"));
    const Tree foreign_from = add_foreign(dir / "from", "from");
    add_save(dir / "to" / "B13EBABEBABEBABE" / "4D5307E6", "Theirs");
    const Tree foreign_to = add_foreign(dir / "to", "to");
    // The game's saves go; the folder keeps everything else.
    const auto moved = move_saves(dir / "from", dir / "to", true, cross_device ? cross_device_rename : system_rename);
    ASSERT_TRUE(moved) << moved.error().detail;
    EXPECT_EQ(*moved, 3u);
    EXPECT_EQ(only_foreign(tree(dir / "from")), foreign_from);
    EXPECT_EQ(only_foreign(tree(dir / "to")), foreign_to);
    Tree moved_game = tree(dir / "to");
    // Removing only the known foreign paths keeps the check strict: a cache that moved along, a
    // leftover set aside or the replaced Theirs save would remain and break the equality.
    std::erase_if(moved_game, [&](const auto& entry) { return foreign_to.contains(entry.first); });
    EXPECT_EQ(moved_game, game);
  }
}

TEST(MoveSaves, FailuresNameTheFolderAndTheStep) {
  TempDir dir;
  fill_saves(dir / "from");
  write_file(dir / "file", "");
  const Tree source = tree(dir / "from");
  const auto uncreatable = move_saves(dir / "from", dir / "file" / "saves", false);
  ASSERT_FALSE(uncreatable);
  EXPECT_EQ(uncreatable.error().detail,
            "cannot create the folder " + (dir / "file" / "saves").string() + ": Not a directory");
  // The destination takes no file whole (another file system, full): the answer blames it, not the source.
  Result<std::uint64_t> refused = 0u;
  {
    // Each file of fill_saves is longer than 2 bytes, so the first one copied fails. Which entry
    // that is stays open, so only the start and the end of the message are checked.
    FileSizeLimit limit(2);
    refused = move_saves(dir / "from", dir / "to", false, cross_device_rename);
  }
  ASSERT_FALSE(refused);
  // The leading colons matter: plain testing would find this project's own namespace instead of
  // GoogleTest's.
  EXPECT_THAT(refused.error().detail, ::testing::StartsWith("cannot move "));
  EXPECT_THAT(refused.error().detail,
              ::testing::EndsWith(" from " + (dir / "from").string() + " into " + (dir / "to").string() + ": " +
                                  std::make_error_code(std::errc::file_too_large).message()));
  EXPECT_EQ(tree(dir / "from"), source);
}

TEST(MoveEntry, RenamesOrCopiesThenDeletes) {
  TempDir dir;
  write_file(dir / "a" / "f", "1");
  ASSERT_FALSE(move_entry(dir / "a", dir / "b"));
  EXPECT_EQ(tree(dir / "b"), (Tree{{"f", "1"}}));
  ASSERT_FALSE(move_entry(dir / "b", dir / "c", cross_device_rename));
  EXPECT_EQ(tree(dir / "c"), (Tree{{"f", "1"}}));
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_TRUE(move_entry(dir / "missing", dir / "d", cross_device_rename));
  EXPECT_FALSE(fs::exists(dir / "d"));
}

TEST(StartMove, CanBeUndone) {
  TempDir dir;
  fill_saves(dir / "from");
  write_file(dir / "to" / "vastrel-join-request.txt", "OLD");
  const Tree source = tree(dir / "from");
  const Tree destination = tree(dir / "to");
  {
    // The block destroys the move before the trees are compared, so the check also covers what its
    // destructor does after an undo. The rename fails here, so undo has to reverse copies.
    auto move = start_move(dir / "from", dir / "to", true, cross_device_rename);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->count(), 3u);
    move->undo();
  }
  EXPECT_EQ(tree(dir / "from"), source);
  EXPECT_EQ(tree(dir / "to"), destination);
}

TEST(RecoverMove, UndoesAMoveTheSettingsDoNotNameAndFinishesOneTheyDo) {
  for (const bool recorded_in_settings : {false, true}) {
    Launcher launcher;
    fill_saves(launcher.saves());
    const fs::path to = launcher.root / "to";
    write_file(to / "B13EBABEBABEBABE" / "theirs", "the destination's own");
    const Tree saves = tree(launcher.saves());
    const auto entries = save_entries(launcher.saves());
    ASSERT_TRUE(record_move(launcher.app.env, launcher.saves(), to, entries));
    // A crash after every entry moved, one of them over the destination's, which waits aside.
    fs::rename(to / "B13EBABEBABEBABE", to / ".tolva-replaced-0-B13EBABEBABEBABE");
    // The destination's profile folder had to be renamed away first: a rename onto a folder that
    // is not empty fails.
    for (const auto& entry : entries) fs::rename(entry, to / entry.filename());
    // The settings decide the direction. If they already name the new folder, recovery finishes
    // the move and deletes what was set aside; if not, it brings the entries back and restores the
    // destination's own.
    if (recorded_in_settings) ASSERT_TRUE(settings::settings_paths(launcher.app.env)->set_saves_folder(to));

    ASSERT_TRUE(recover_move(launcher.app));
    if (recorded_in_settings) {
      Tree moved = saves;
      std::erase_if(moved, [](const auto& entry) { return entry.first.starts_with("cache"); });
      EXPECT_EQ(tree(to), moved);
      EXPECT_FALSE(has_saves(launcher.saves()));
    } else {
      EXPECT_EQ(tree(launcher.saves()), saves);
      EXPECT_EQ(tree(to), (Tree{{"B13EBABEBABEBABE", "<dir>"}, {"B13EBABEBABEBABE/theirs", "the destination's own"}}));
    }
    // The record has to go in both cases, or the next start would recover again.
    EXPECT_FALSE(fs::exists(launcher.backups().parent_path() / "saves-move"));
    // Once recovered, a start finds nothing to do.
    const Tree home = tree(launcher.home()), destination = tree(to);
    ASSERT_TRUE(recover_move(launcher.app));
    EXPECT_EQ(tree(launcher.home()), home);
    EXPECT_EQ(tree(to), destination);
  }
}

TEST(BackupBeforeMove, BacksUpOnlyWhatTheMoveWillChange) {
  struct Case {
    const char* name;
    bool source_saves, destination_saves, replace, nested;
    std::vector<BackupKind> kinds;
  };
  const Case cases[] = {
      {"plain move", true, false, false, false, {BackupKind::before_move}},
      {"replacing", true, true, true, false, {BackupKind::before_move, BackupKind::before_replace}},
      {"refused", true, true, false, false, {}},
      {"nothing to move", false, true, true, false, {}},
      {"nested", true, false, false, true, {}},
  };
  for (const auto& c : cases) {
    Launcher launcher;
    const fs::path from = launcher.root / "from";
    const fs::path to = c.nested ? from / "inner" : launcher.root / "to";
    if (c.source_saves) fill_saves(from);
    if (c.destination_saves) add_save(to / "B13EBABEBABEBABE" / "4D5307E6", "Theirs");
    const auto made = backup_before_move(launcher.app, from, to, c.replace);
    // A move that will be refused or has nothing to move is no error at this step: the answer is a
    // success with an empty list, and the refusal is left to the move itself.
    ASSERT_TRUE(made) << c.name;
    std::vector<BackupKind> kinds;
    for (const auto& info : *made) kinds.push_back(*info.kind);
    // Not sorted, so the order counts too: the source's backup comes before the destination's.
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(list_backups(launcher.backups()).size(), c.kinds.size()) << c.name;
    for (const auto& info : *made) {
      const fs::path of = info.kind == BackupKind::before_move ? from : to;
      EXPECT_EQ(tree(launcher.backups() / info.id), tree(find_dunmere3_content_dir(of))) << c.name;
    }
  }
  EXPECT_FALSE(backup_before_move(App{.env = env_of({})}, "/a", "/b", false));
}

TEST(Prepare, MovesTheLegacySavesAndCacheOnce) {
  Launcher launcher;
  fill_saves(launcher.legacy());
  const Tree legacy = tree(launcher.legacy());
  const fs::path saves = launcher.root / "saves";
  const fs::path cache = launcher.root / "cache-home" / "cache";

  ASSERT_TRUE(prepare(launcher.app, saves, cache));
  EXPECT_EQ(tree(saves), without_cache(legacy));
  // The content of the old cache lands directly in the new cache folder, as shaders and not as
  // cache/shaders.
  EXPECT_EQ(tree(cache), (Tree{{"shaders", "not a save"}}));
  EXPECT_TRUE(fs::is_directory(launcher.legacy()));
  EXPECT_TRUE(list_backups(launcher.backups()).empty());  // no backup for this move
}

TEST(Prepare, LeavesTheLegacyFolderWhenBothHoldThings) {
  Launcher launcher;
  fill_saves(launcher.legacy());
  const Tree legacy = tree(launcher.legacy());
  const fs::path saves = launcher.root / "saves";
  const fs::path cache = launcher.root / "cache";
  write_file(saves / "identity.toml", "a save entry");
  write_file(saves / "mine.txt", "the player's");
  // Each destination already holds something of its own kind, a save entry there and a cache file
  // here, so neither half of the legacy folder moves.
  write_file(cache / "own", "");
  ASSERT_TRUE(prepare(launcher.app, saves, cache));
  EXPECT_EQ(tree(launcher.legacy()), legacy);
  EXPECT_EQ(tree(saves), (Tree{{"identity.toml", "a save entry"}, {"mine.txt", "the player's"}}));
  EXPECT_EQ(tree(cache), (Tree{{"own", ""}}));

  // With nothing anywhere it still makes both folders.
  Launcher fresh;
  ASSERT_TRUE(prepare(fresh.app, fresh.root / "s", fresh.root / "c" / "k"));
  EXPECT_TRUE(fs::is_directory(fresh.root / "s"));
  EXPECT_TRUE(fs::is_directory(fresh.root / "c" / "k"));
}

TEST(Prepare, ReportsAFolderItCannotMake) {
  Launcher launcher;
  write_file(launcher.root / "file", "");
  const auto failed = prepare(launcher.app, launcher.root / "file" / "saves", launcher.root / "cache");
  ASSERT_FALSE(failed);
  // The parent is a plain file, so creating the folder gives the not_a_directory error, and the
  // answer names the saves folder rather than the file in its way.
  EXPECT_EQ(failed.error(), SavesError::io(launcher.root / "file" / "saves",
                                           std::make_error_code(std::errc::not_a_directory)));
}

}  // namespace
}  // namespace tolva::saves
