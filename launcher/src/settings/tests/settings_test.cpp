/*
 * Checks how a Settings record travels between its two files on disk and through JSON. The file
 * tests share a fixture with a fresh temporary folder: they write files by hand or with save, call
 * a SettingsPaths method, then compare the bytes, the parsed values and the folder listings. The
 * runtime file is edited in place and keeps foreign lines, while the launcher file is written anew
 * as a whole. The remaining tests pin the JSON form, its error messages and the choice of overlay
 * key.
 */
#include "settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <toml++/toml.h>

#include "fixture.h"
#include "settings/folders.h"

namespace tolva::settings {
namespace {

using namespace testing;
using nlohmann::json;
using nlohmann::ordered_json;

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
// Neither settings file nor its folder exists until a test or a save creates it.
class SettingsFiles : public ::testing::Test {
 protected:
  // Must stay declared before paths, whose initialiser uses it; members are initialised in the
  // order of declaration.
  TempDir dir;
  SettingsPaths paths{dir / "data/runtime/tolva.toml", dir / "data/launcher.toml", dir / "home/saves"};

  // For tests that expect success. A failed load is recorded and defaults are returned, so the
  // test goes on; tests that expect an error call paths.load() themselves.
  Settings load() {
    auto settings = paths.load();
    EXPECT_TRUE(settings) << settings.error();
    return settings.value_or(Settings{});
  }
  void save(const Settings& settings) {
    auto saved = paths.save(settings);
    EXPECT_TRUE(saved) << saved.error();
  }
  toml::table runtime_file() { return toml::parse(read_file(paths.runtime_settings)); }
};

// Differs from the defaults in each field except saves_folder, so a field lost on the way shows up
// in a comparison. The saves folder is left to the caller, because load fills it in from the paths
// when the launcher file has none.
Settings full_record() {
  Settings s;
  s.game_folder = "/games/Dunmere 3 \"GOTY\"";
  s.user_name = "Zoë";
  s.fullscreen = false;
  s.graphics.render_resolution = "1280x720";
  s.ui_language = "de";
  s.game_language = "ESM";
  s.game_language_chosen = true;
  s.achievements_view = "grid";
  s.seen_release_notes = "1.4.0";
  s.gpu = "8d1e0c52-0000-0000-0000-000000000001";
  s.minimize_while_playing = false;
  s.account = "local";
  s.overlay_key = "F12";
  return s;
}

TEST_F(SettingsFiles, WithNoFilesLoadGivesTheDefaultsAndWritesNothing) {
  const ordered_json j = load();
  // ordered_json keeps insertion order, so comparing the dumps checks the order of the keys as
  // well as the values. The saves folder is the one text that isn't null here: it comes from
  // paths.default_saves.
  EXPECT_EQ(j.dump(), ordered_json::parse(R"({
    "gameFolder": null, "userName": null, "fullscreen": true,
    "graphics": {"renderResolution": null}, "uiLanguage": "auto", "gameLanguage": null,
    "gameLanguageChosen": false, "achievementsView": "list", "seenReleaseNotes": null,
    "gpu": null, "savesFolder": ")" + (dir / "home/saves").string() + R"(",
    "minimizeWhilePlaying": true, "account": null, "overlayKey": "F1"})").dump());
  // Even the data folder must not appear just because the settings were read.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

TEST_F(SettingsFiles, SaveThenLoadGivesTheSameRecord) {
  Settings minimal;
  // load reports the default saves folder when none is stored, so a record left without one would
  // not compare equal.
  minimal.saves_folder = (dir / "home/saves").string();
  Settings full = full_record();
  full.saves_folder = minimal.saves_folder;
  Settings unicode = full;
  unicode.user_name = "名前\ttab";
  unicode.game_folder = "C:\\Games\\\nline";
  unicode.graphics.render_resolution = "auto";
  unicode.account = "vastrel";
  // Each record is saved over the one before, so this also covers the update of existing files.
  // The account is not in the launcher file: "local" and "vastrel" come back from network_mode in
  // the runtime file.
  for (const Settings& record : {minimal, full, unicode}) {
    save(record);
    EXPECT_EQ(load(), record) << ordered_json(record).dump();
  }
  // Creating the runtime folder was part of the first save.
  EXPECT_EQ(entries(dir / "data"), (std::vector<std::string>{"launcher.toml", "runtime"}));
  EXPECT_EQ(entries(dir / "data/runtime"), std::vector<std::string>{"tolva.toml"});
}

TEST_F(SettingsFiles, SaveSplitsTheRecordOverTheTwoFiles) {
  // save keeps the saves_folder of the file and ignores the one in the record; moving it takes
  // set_saves_folder. The other two keys vanish because the launcher file is rewritten with the
  // launcher's own keys only.
  write_file(paths.launcher_file, "saves_folder = \"/kept\"\nresolution_auto = false\nextra = 1\n");
  Settings s = full_record();
  s.saves_folder = "/ignored";
  s.account = "guest";
  save(s);
  EXPECT_EQ(read_file(paths.launcher_file),
            "ui_language = \"de\"\n"
            "game_language = \"ESM\"\n"
            "game_language_chosen = true\n"
            "achievements_view = \"grid\"\n"
            "seen_release_notes = \"1.4.0\"\n"
            "gpu = \"8d1e0c52-0000-0000-0000-000000000001\"\n"
            "saves_folder = \"/kept\"\n"
            "minimize_while_playing = false\n");
  const toml::table file = runtime_file();
  // ESM gives language 5 and country 71, as numbers in the runtime file; the launcher file keeps
  // the code itself.
  EXPECT_EQ(file["user_language"].value<int>(), 5);
  EXPECT_EQ(file["user_country"].value<int>(), 71);
  // A guest has no network mode of its own, and no old value was there to keep.
  EXPECT_FALSE(file.contains("network_mode"));
  EXPECT_EQ(load().saves_folder, "/kept");
}

TEST_F(SettingsFiles, LinkedFilesAreWrittenWhereTheLinksLeadAndStayLinks) {
  // Both files kept by a dotfile manager in the player's own folder.
  write_file(dir / "dotfiles/tolva.toml", "# mine\nfullscreen = true\n");
  write_file(dir / "dotfiles/launcher.toml", "");
  fs::create_directories(dir / "data/runtime");
  fs::create_symlink(dir / "dotfiles/tolva.toml", paths.runtime_settings);
  // A relative target counts from the folder that holds the link, here data, so ../dotfiles leads
  // to the folder beside it. The other link is absolute, which covers both ways of resolving.
  fs::create_symlink("../dotfiles/launcher.toml", paths.launcher_file);
  Settings s = full_record();
  s.saves_folder = (dir / "home/saves").string();
  save(s);
  // Renaming a finished file over the link itself would turn it into a plain file and leave the
  // player's copy stale. The target has to be found first and replaced there.
  EXPECT_TRUE(fs::is_symlink(paths.runtime_settings));
  EXPECT_TRUE(fs::is_symlink(paths.launcher_file));
  EXPECT_TRUE(read_file(dir / "dotfiles/tolva.toml").starts_with("# mine\n"));
  EXPECT_EQ(toml::parse(read_file(dir / "dotfiles/tolva.toml"))["fullscreen"].value<bool>(), false);
  EXPECT_EQ(load(), s);
  EXPECT_EQ(entries(dir / "dotfiles"), (std::vector<std::string>{"launcher.toml", "tolva.toml"}));
}

TEST_F(SettingsFiles, ALauncherFileWithAWrongKindReadsAsAllDefaults) {
  // One value of the wrong kind discards the file as a whole: the valid "fr" and "/mine" are not
  // used either. The load still succeeds, unlike one with a damaged runtime file.
  write_file(paths.launcher_file,
             "ui_language = \"fr\"\nsaves_folder = \"/mine\"\ngame_language_chosen = \"yes\"\n");
  const Settings s = load();
  EXPECT_EQ(s.ui_language, "auto");
  EXPECT_EQ(s.saves_folder, (dir / "home/saves").string());
  write_file(paths.launcher_file, "ui_language = \"fr\"\nui_language = \"de\"\n");
  EXPECT_EQ(load().ui_language, "auto");
}

// Hand-edited launcher files: one that does not read is named with its line,
// read as the defaults, and never replaced by them; one that reads is not named.
TEST_F(SettingsFiles, ALauncherFileThatDoesNotReadIsNamedWithItsLineAndKept) {
  struct Case {
    std::string text;
    std::string problem;  // after the file's path; empty: it reads
  };
  const Case cases[] = {
      {"ui_language = \"fr\"\naccount = \n", "line 2: "},
      {"ui_language = \"fr\"\n[unclosed\n", "line 2: "},
      {"ui_language = \"fr\"\nui_language = \"de\"\n", "line 2: "},
      {"ui_language = \"fr\"\n\ngame_language_chosen = \"yes\"\n", "line 3: game_language_chosen takes true or false"},
      {"minimize_while_playing = false\nui_language = 7\n", "line 2: ui_language takes text"},
      {"ui_language = \"fr\"\nsomething_new = 1\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    write_file(paths.launcher_file, c.text);
    write_file(paths.runtime_settings, "fullscreen = true\n");
    const auto problem = paths.launcher_file_problem();
    if (c.problem.empty()) {
      EXPECT_FALSE(problem) << c.text << *problem;
      // A file that reads is done here; the rest of the loop is about the refusal to save.
      continue;
    }
    ASSERT_TRUE(problem) << c.text;
    EXPECT_TRUE(problem->starts_with(paths.launcher_file.string() + " " + c.problem)) << *problem;
    EXPECT_EQ(load().ui_language, "auto") << c.text;
    // Neither file is written: the player's file waits to be mended.
    const auto saved = paths.save(full_record());
    ASSERT_FALSE(saved) << c.text;
    EXPECT_EQ(saved.error(), *problem + "; the file was left as it is: mend it or remove it");
    EXPECT_EQ(read_file(paths.launcher_file), c.text);
    EXPECT_EQ(read_file(paths.runtime_settings), "fullscreen = true\n");
    EXPECT_EQ(entries(dir / "data"), (std::vector<std::string>{"launcher.toml", "runtime"})) << c.text;
  }
}

TEST_F(SettingsFiles, DamagedRuntimeFileStopsLoadAndSaveAndStaysUntouched) {
  const std::string damaged = "fullscreen = true\nuser_name = \"unclosed\n";
  const std::string repeated = "fullscreen = true\nfullscreen = false\n";
  // One text breaks off inside a string and the other repeats a key; either way the file is not
  // valid TOML.
  for (const std::string& text : {damaged, repeated}) {
    write_file(paths.runtime_settings, text);
    write_file(paths.launcher_file, "ui_language = \"fr\"\n");
    const auto loaded = paths.load();
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with(paths.runtime_settings.string() + " is not valid TOML: "))
        << loaded.error();
    const auto saved = paths.save(full_record());
    ASSERT_FALSE(saved);
    // save reads the old runtime text before it writes, since it has to keep the foreign lines, so
    // it stops with the same error as load. The valid launcher file stays unchanged as well.
    EXPECT_EQ(saved.error(), loaded.error());
    EXPECT_EQ(read_file(paths.runtime_settings), text);
    EXPECT_EQ(read_file(paths.launcher_file), "ui_language = \"fr\"\n");
    EXPECT_EQ(entries(dir / "data/runtime"), std::vector<std::string>{"tolva.toml"});
  }
}

TEST_F(SettingsFiles, UnreadableFilesGiveTheReadError) {
  struct Case {
    std::string name;
    fs::path folder_in_place;  // a folder where the file should be
    std::string runtime_text;
  };
  const Case cases[] = {
      {"runtime file is a folder", paths.runtime_settings, ""},
      {"launcher file is a folder", paths.launcher_file, ""},
      {"runtime file is not UTF-8", {}, "user_name = \"\xff\"\n"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left, above all a folder standing where a file belongs.
    fs::remove_all(dir / "data");
    // The entry x inside creates the folder itself and keeps it from being empty.
    if (!c.folder_in_place.empty()) fs::create_directories(c.folder_in_place / "x");
    if (!c.runtime_text.empty()) write_file(paths.runtime_settings, c.runtime_text);
    const auto loaded = paths.load();
    ASSERT_FALSE(loaded) << c.name;
    // A launcher file that can't be read at all fails the load, whereas one with bad content only
    // falls back to the defaults.
    EXPECT_TRUE(loaded.error().starts_with("cannot read ")) << loaded.error();
    EXPECT_FALSE(paths.save(full_record())) << c.name;
    if (!c.runtime_text.empty()) {
      EXPECT_EQ(read_file(paths.runtime_settings), c.runtime_text);
    }
  }
}

TEST_F(SettingsFiles, AFailedWriteLeavesTheOldFilesWhole) {
  save(full_record());
  const std::string runtime_before = read_file(paths.runtime_settings);
  const std::string launcher_before = read_file(paths.launcher_file);
  Settings changed = full_record();
  // Makes the new runtime text far longer than the 64 bytes allowed below, so the write breaks off
  // partway.
  changed.user_name = std::string(4096, 'x');
  {
    // The limit applies only within this block; later writes of the test process are not held
    // back.
    FileSizeLimit limit(64);
    const auto saved = paths.save(changed);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("File too large"), std::string::npos) << saved.error();
  }
  EXPECT_EQ(read_file(paths.runtime_settings), runtime_before);
  EXPECT_EQ(read_file(paths.launcher_file), launcher_before);
  // The partly written temporary file has to be removed after the failure, or it would show up
  // here beside the old one.
  EXPECT_EQ(entries(dir / "data/runtime"), std::vector<std::string>{"tolva.toml"});
}

TEST_F(SettingsFiles, LauncherFileWriteFailureAfterTheRuntimeFile) {
  // A folder that isn't empty can't be replaced by the rename.
  fs::create_directories(paths.launcher_file / "x");
  write_file(paths.runtime_settings, "fullscreen = true\n");
  EXPECT_FALSE(paths.save(full_record()));
  // The runtime file is written first and is not rolled back, so after this failure it already
  // holds the new settings while the launcher file does not.
  EXPECT_TRUE(runtime_file().contains("gpu_plugin"));
  EXPECT_FALSE(paths.set_saves_folder("/elsewhere"));
}

TEST_F(SettingsFiles, SavesFolder) {
  EXPECT_EQ(paths.saves_folder(), dir / "home/saves");
  write_file(paths.launcher_file, "ui_language = \"fr\"\nsaves_folder = \"\"\n");
  EXPECT_EQ(paths.saves_folder(), fs::path(""));

  ASSERT_TRUE(paths.set_saves_folder("/media/games/saves"));
  EXPECT_EQ(paths.saves_folder(), fs::path("/media/games/saves"));
  // The whole launcher file is written out: ui_language is kept, the fields that always have a
  // value appear with their defaults, and absent texts such as gpu add no line.
  EXPECT_EQ(read_file(paths.launcher_file),
            "ui_language = \"fr\"\ngame_language_chosen = false\nachievements_view = \"list\"\n"
            "saves_folder = \"/media/games/saves\"\nminimize_while_playing = true\n");

  // TOML text has to be UTF-8, so the byte 0xFF is stored as U+FFFD, the bytes EF BF BD. The
  // folder read back therefore has a different name from the one passed in.
  ASSERT_TRUE(paths.set_saves_folder("/bad\xff/saves"));
  EXPECT_EQ(paths.saves_folder(), fs::path("/bad\xEF\xBF\xBD/saves"));

  // A launcher file that can't be read as one is refused, naming it, and kept as the player wrote it.
  for (const char* text : {"ui_language = 3\n# mine\n", "ui_language = \"fr\n# mine\n"}) {
    write_file(paths.launcher_file, text);
    const auto refused = paths.set_saves_folder("/new");
    ASSERT_FALSE(refused) << text;
    EXPECT_THAT(refused.error(), ::testing::StartsWith(paths.launcher_file.string() + " line 1: ")) << text;
    EXPECT_EQ(read_file(paths.launcher_file), text);
  }
}

// What a start from the game's desktop entry reads: the folders of the last
// launch, beside the game folder the settings hold.
TEST_F(SettingsFiles, RecordsTheGameFoldersOfALaunchInTheRuntimeFile) {
  // No runtime file yet: nothing is written (the game has no folder to play either).
  ASSERT_TRUE(paths.record_game_folders("/home/p/saves", "/data/cache"));
  EXPECT_FALSE(fs::exists(paths.runtime_settings));

  write_file(paths.runtime_settings, "# the player's note\nfullscreen = true\n");
  ASSERT_TRUE(paths.record_game_folders("/home/p/Saves \"Zoë\"", "/data/cache"));
  // New keys go after the player's lines, and the quotes in the folder name are escaped so that
  // the string does not end early.
  EXPECT_EQ(read_file(paths.runtime_settings), "# the player's note\nfullscreen = true\n"
                                               "user_data_root = \"/home/p/Saves \\\"Zoë\\\"\"\n"
                                               "cache_root = \"/data/cache\"\n");
  // The same folders again leave the file as it is, its time included.
  const auto written = fs::last_write_time(paths.runtime_settings);
  ASSERT_TRUE(paths.record_game_folders("/home/p/Saves \"Zoë\"", "/data/cache"));
  EXPECT_EQ(fs::last_write_time(paths.runtime_settings), written);

  // Moving the saves moves the file's folder with them; the settings stay readable.
  ASSERT_TRUE(paths.set_saves_folder("/media/saves"));
  EXPECT_EQ(runtime_file()["user_data_root"].value<std::string>(), "/media/saves");
  // Only user_data_root follows the saves folder; the cache folder has nothing to do with the
  // move.
  EXPECT_EQ(runtime_file()["cache_root"].value<std::string>(), "/data/cache");
  EXPECT_TRUE(paths.load());

  // A name that is not UTF-8 would name another folder in the file: it goes.
  ASSERT_TRUE(paths.record_game_folders("/home/p/bad\xff", "/data/cache"));
  // Unlike saves_folder in the launcher file, the name is not stored with a replacement character;
  // the old /media/saves must not stay behind either.
  EXPECT_FALSE(runtime_file().contains("user_data_root"));

  // A damaged runtime file is left alone, and a saves move still succeeds.
  write_file(paths.runtime_settings, "fullscreen = [\n");
  EXPECT_FALSE(paths.record_game_folders("/home/p/saves", "/data/cache"));
  // The move counts as done once the launcher file is written. Updating user_data_root comes on
  // top, and its failure is not reported.
  EXPECT_TRUE(paths.set_saves_folder("/media/other"));
  EXPECT_EQ(read_file(paths.runtime_settings), "fullscreen = [\n");
}

TEST_F(SettingsFiles, MigratesTheOldRenderResolutionOnce) {
  struct Case {
    std::string runtime_text;
    std::optional<std::string> launcher_text;
    std::optional<std::string> want;
  };
  // The keys that went with the old scale. They have to go in each case, whether or not a
  // resolution can be worked out.
  const std::string derived =
      "draw_resolution_scale_y = 2\ntexture_cache_memory_limit_soft = 384\n"
      "texture_cache_memory_limit_hard = 768\n";
  // Without a launcher file resolution_auto counts as true, so the first case becomes "auto". With
  // false, scale 2 gives 2×1280 by 2×720, which is 2560x1440. Scale 5 and the text "x" have no
  // resolution, so only the removal of the old keys remains.
  const Case cases[] = {
      {"draw_resolution_scale_x = 2\n" + derived, std::nullopt, "auto"},
      {"draw_resolution_scale_x = 2\n" + derived, "resolution_auto = false\n", "2560x1440"},
      {"draw_resolution_scale_x = 5\n" + derived, "resolution_auto = false\n", std::nullopt},
      {"draw_resolution_scale_x = \"x\"\n", "resolution_auto = false\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Starts each case without files; a launcher file left by the previous migration would
    // otherwise be read in the first place.
    fs::remove_all(dir / "data");
    write_file(paths.runtime_settings, "frame_rate_limit = 60\n" + c.runtime_text);
    if (c.launcher_text) write_file(paths.launcher_file, *c.launcher_text);
    ASSERT_TRUE(paths.migrate_render_resolution()) << c.runtime_text;
    const toml::table file = runtime_file();
    EXPECT_EQ(file["render_resolution"].value<std::string>(), c.want) << c.runtime_text;
    for (const char* key : {"draw_resolution_scale_x", "draw_resolution_scale_y",
                            "texture_cache_memory_limit_soft", "texture_cache_memory_limit_hard"})
      EXPECT_FALSE(file.contains(key)) << key;
    // A key the launcher does not own comes through the migration unchanged.
    EXPECT_EQ(file["frame_rate_limit"].value<int>(), 60);
    // The full save rewrote the launcher file, which drops resolution_auto.
    EXPECT_EQ(read_file(paths.launcher_file).find("resolution_auto"), std::string::npos);
  }
}

TEST_F(SettingsFiles, LeavesFilesWithoutTheOldFormAlone) {
  // A render_resolution that is already there means there is nothing to migrate, so the file stays
  // as it is byte for byte, old scale included.
  const std::string both = "render_resolution = \"auto\"\ndraw_resolution_scale_x = 3\n";
  for (const std::string& text : {both, std::string("fullscreen = true\n"), std::string()}) {
    fs::remove_all(dir / "data");
    write_file(paths.runtime_settings, text);
    ASSERT_TRUE(paths.migrate_render_resolution());
    EXPECT_EQ(read_file(paths.runtime_settings), text);
    EXPECT_FALSE(fs::exists(paths.launcher_file));
  }
  // The next save removes the derived key all the same.
  write_file(paths.runtime_settings, both);
  save(load());
  EXPECT_FALSE(runtime_file().contains("draw_resolution_scale_x"));

  fs::remove_all(dir / "data");
  ASSERT_TRUE(paths.migrate_render_resolution());
  // With no runtime file the migration succeeds and must not create the folder for one.
  EXPECT_FALSE(fs::exists(dir / "data"));

  write_file(paths.runtime_settings, "a = 1\na = 1\n");
  EXPECT_FALSE(paths.migrate_render_resolution());
}

TEST(SettingsJson, KeysInFieldOrderWithNullForAbsentTexts) {
  Settings s = full_record();
  s.saves_folder = "/saves";
  s.seen_release_notes.reset();
  // The text is compared as a whole, so renaming or moving a field breaks this test. An absent
  // text is written as null and not left out.
  EXPECT_EQ(ordered_json(s).dump(),
            R"({"gameFolder":"/games/Dunmere 3 \"GOTY\"","userName":"Zoë","fullscreen":false,)"
            R"("graphics":{"renderResolution":"1280x720"},"uiLanguage":"de","gameLanguage":"ESM",)"
            R"("gameLanguageChosen":true,"achievementsView":"grid","seenReleaseNotes":null,)"
            R"("gpu":"8d1e0c52-0000-0000-0000-000000000001","savesFolder":"/saves",)"
            R"("minimizeWhilePlaying":false,"account":"local","overlayKey":"F12"})");
}

TEST(SettingsJson, ReadsWhatItWritesAndFillsTheDefaults) {
  Settings s = full_record();
  s.saves_folder = "/saves";
  EXPECT_EQ(settings_from_json(json::parse(ordered_json(s).dump())), s);

  // Fields left out take their defaults, an unknown field is skipped whatever it holds, and null
  // for a text means the same as leaving it out.
  const auto minimal = settings_from_json(
      json::parse(R"({"fullscreen":false,"uiLanguage":"auto","gameLanguageChosen":true,"unknown":[1],
                     "gameFolder":null})"));
  ASSERT_TRUE(minimal) << minimal.error();
  Settings want;
  want.fullscreen = false;
  want.game_language_chosen = true;
  EXPECT_EQ(*minimal, want);

  // A record may also come as an array, with the values in field order. Seven of the 14 are given
  // here, from the game folder to the language-chosen flag, and the rest take their defaults.
  const auto array = settings_from_json(json::parse(R"([null,"Ada",true,{},"auto",null,false])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->user_name, "Ada");
  EXPECT_EQ(array->overlay_key, "F1");
  EXPECT_EQ(graphics_from_json(json::parse(R"(["auto"])"))->render_resolution, "auto");
}

TEST(SettingsJson, ErrorsNameTheFieldOrTheRecord) {
  struct Case {
    std::string_view json, error;
  };
  // Text fields accept null, but graphics does not: it is either an object or left out. An array
  // may be shorter than 14 elements as long as the required fields are covered: with three
  // elements the first one missing is uiLanguage, since graphics before it may be absent. One with
  // 15 is refused for its length.
  const Case cases[] = {
      {R"({"uiLanguage":"auto","gameLanguageChosen":false})", "missing field `fullscreen`"},
      {R"({"fullscreen":true,"gameLanguageChosen":false})", "missing field `uiLanguage`"},
      {R"({"fullscreen":"yes","uiLanguage":"auto","gameLanguageChosen":false})",
       "invalid type: string, expected a boolean for `fullscreen` in struct Settings"},
      {R"({"fullscreen":true,"uiLanguage":"auto","gameLanguageChosen":false,"gpu":3})",
       "invalid type: number, expected a string or null for `gpu` in struct Settings"},
      {R"({"fullscreen":true,"uiLanguage":"auto","gameLanguageChosen":false,"graphics":null})",
       "invalid type: null, expected struct GraphicsValues"},
      {R"({"fullscreen":true,"uiLanguage":"auto","gameLanguageChosen":false,"graphics":{"renderResolution":2}})",
       "invalid type: number, expected a string or null for `renderResolution` in struct GraphicsValues"},
      {R"("settings")", "invalid type: string, expected struct Settings"},
      {R"([null,null,true,{},"auto",null,false,"list",null,null,"",true,null,"F1",0])",
       "invalid length 15, expected struct Settings with 14 elements"},
      {R"([null,null,true])", "missing field `uiLanguage`"},
  };
  for (const auto& c : cases) {
    const auto read = settings_from_json(json::parse(c.json));
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(OverlayKey, NamesOnlyTheKeysTheOverlayCanUse) {
  struct Case {
    std::optional<std::string_view> key;
    std::string_view want;
  };
  // Letter case is ignored and the usual spelling returned, so "f11" gives "F11". Blanks are not
  // trimmed, so " F2" is unknown. Anything outside the accepted keys gives the default F1.
  const Case cases[] = {
      {std::nullopt, "F1"}, {"F2", "F2"}, {"f11", "F11"}, {"F12", "F12"}, {"f5", "F5"},
      {"F3", "F1"},         {"F4", "F1"}, {"F7", "F1"},   {"", "F1"},     {" F2", "F1"},
      {"Escape", "F1"},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_key(c.key), c.want) << c.key.value_or("(none)");
  EXPECT_EQ(default_overlay_key(), "F1");
  EXPECT_EQ(default_achievements_view(), "list");
}

// A file the launcher writes must read the same in another TOML reader.
TEST_F(SettingsFiles, AnotherTomlReaderReadsTheRuntimeFileTheSame) {
  Settings s = full_record();
  // Quotes, a backslash, line breaks and the control characters 0x01 and 0x7F all need escapes in
  // a TOML string.
  s.game_folder = "/g/\"q\" \\ \t\r\n\x01\x7f end";
  s.user_name = "名前 ñ \xF0\x9F\x8E\xAE";
  // Runs of three quotes would open or close a multi-line string if they were written unescaped.
  s.graphics.render_resolution = "'''\"\"\"";
  // The file ends inside a table. The launcher's keys have to go in above [log_levels], because a
  // key written below that line would belong to the table and the game would not find it at the
  // top level.
  write_file(paths.runtime_settings, "# kept\nframe_rate_limit = 60\n[log_levels]\ngpu = \"debug\"\n");
  save(s);

  const std::string command = std::string(TOLVA_PYTHON3) +
                              " -c 'import json,sys,tomllib; print(json.dumps(tomllib.load(open(sys.argv[1],"
                              "\"rb\")), ensure_ascii=False))' '" +
                              paths.runtime_settings.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The output has been read to its end by now, so the child can't be stuck on a full pipe. A
  // status other than 0 means that Python did not run or tomllib rejected the file.
  ASSERT_EQ(::pclose(pipe), 0) << out;
  // Plain json compares objects without regard to key order, so only names, values and nesting
  // count. ESM shows up as 5 and 71, and the account "local" as system_link.
  EXPECT_EQ(json::parse(out), json::parse(R"({
    "frame_rate_limit": 60, "gpu_plugin": "xenos", "fullscreen": false,
    "game_data_root": "/g/\"q\" \\ \t\r\n\u0001\u007f end", "user_name": "名前 ñ 🎮",
    "user_language": 5, "user_country": 71, "render_resolution": "'''\"\"\"",
    "network_mode": "system_link", "bind_vastrel_overlay": "F12",
    "log_levels": {"gpu": "debug"}})"));
}

}  // namespace
}  // namespace tolva::settings
