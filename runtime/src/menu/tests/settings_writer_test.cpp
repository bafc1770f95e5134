/*
 * Runs the settings writer against real files and compares what is on disk byte for byte, or as
 * parsed TOML. UpsertTomlKey is called directly for single edits, while StoreControlsSetting also
 * changes the running setting and saves in the background once UseSettingsFile has named a path.
 * SaveSettingLater and FlushSettings drive the same saving by hand. The tests watch two shared
 * states besides the file: the flag behind LastSettingsWriteFailed and the captured log. The
 * failure cases check that a refused or broken write leaves the old content in place.
 */
#include "menu_fixture.h"
#include "common/testing/file_size_limit.h"
#include "rex/sdk_flags.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <toml++/toml.h>

namespace tolva::menu::testing {
namespace {

using SettingsWriter = OptionsTest;

// Each case compares the whole file, not just the edited line, so a changed blank, comment or line
// ending fails it. Two rules stand out in the expected texts: an existing key keeps its place and
// spacing, and a new key goes after the last top-level key, ahead of any table header.
TEST_F(SettingsWriter, UpdatesOneValueAndKeepsTheRest) {
  const struct {
    const char* what;
    const char* before;  // null: no file
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"blanks and a comment", "  fullscreen   =  false # window\n", "fullscreen", "true",
       "  fullscreen   =  true # window\n"},
      {"appended, others kept", "# Tolva\n\nscale = 1\n", "bloom", "false", "# Tolva\n\nscale = 1\nbloom = false\n"},
      // A key after a table header would belong to the table and be lost.
      {"before the first table", "# Tolva\na = 1\n\n# levels\n[log_levels]\ncore = \"info\"", "bloom", "false",
       "# Tolva\na = 1\nbloom = false\n\n# levels\n[log_levels]\ncore = \"info\""},
      {"only tables", "[log_levels]\ncore = \"info\"\n", "bloom", "false",
       "bloom = false\n[log_levels]\ncore = \"info\"\n"},
      {"a longer name is another key", "fullscreen_mode = 1\n#fullscreen = 1\n", "fullscreen", "true",
       "fullscreen_mode = 1\nfullscreen = true\n#fullscreen = 1\n"},
      {"a table's own key is not the setting", "a = 1\n[log_levels]\nbloom = true\n", "bloom", "false",
       "a = 1\nbloom = false\n[log_levels]\nbloom = true\n"},
      {"carriage returns stay", "a = 1\r\nbloom = true\r\n", "bloom", "false", "a = 1\r\nbloom = false\r\n"},
      {"a new line in a file of carriage returns", "a = 1\r\n", "bloom", "false", "a = 1\r\nbloom = false\r\n"},
      {"a tab before the equals sign", "\tbloom\t= true\n", "bloom", "false", "\tbloom\t= false\n"},
      {"no file", nullptr, "bloom", "false", "bloom = false\n"},
      {"an empty file", "", "bloom", "false", "bloom = false\n"},
      {"no final line feed", "a = 1", "bloom", "false", "a = 1\nbloom = false\n"},
      {"a name that needs quotes", "a = 1\n", "b c", "1", "a = 1\n\"b c\" = 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(settings());
    // The file is removed before each case, so a null `before` really starts without one and the
    // call has to create it.
    if (c.before) Write(settings(), c.before);
    EXPECT_TRUE(UpsertTomlKey(settings(), c.key, c.value));
    EXPECT_EQ(Read(settings()), c.after);
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// Files a player may have written by hand, all valid TOML. Each edit goes
// through the menus' own store and the settings writer; the result must
// parse, hold the new value and every other key, comment and table as it was.
TEST_F(SettingsWriter, EditsAwkwardValidFilesWithoutBreakingThem) {
  const struct {
    const char* what;
    const char* before;
  } files[] = {
      {"quoted key", "\"fullscreen\" = false # window\nbloom = true\n"},
      {"literal quoted key", "'fullscreen' = false\n"},
      {"multi-line basic string", "motd = \"\"\"\nfullscreen = false\n[log_levels]\n\"\"\"\nfullscreen = false\n"},
      {"multi-line literal string", "fullscreen = '''\nold\nvalue'''   # was text\nafter = 1\n"},
      {"multi-line and nested arrays", "pads = [\n  [1, 2],\n  [\n    3,\n  ],\n]\nfullscreen = [\n\"a\",\n\"b\"\n]\n"},
      {"inline table", "pad = { a = 1, fullscreen = 2 }\nfullscreen = { x = 1 }\n"},
      {"look-alike inside a string", "note = \"fullscreen = false\"\nlines = \"\"\"\nfullscreen = true\n\"\"\"\n"},
      {"comments at line ends", "a = 1 # one\nfullscreen = true # on\nb = \"#\" # hash\n"},
      {"carriage returns", "a = 1\r\nfullscreen = false\r\n# end\r\n"},
      {"trailing table", "a = [\n1,\n]\n# levels\n[log_levels]\nfullscreen = \"kept\"\n"},
      {"no final newline", "a = \"\"\"\nx\"\"\""},
      {"every language", "name = \"Zoë 雪 Ψ\"\n\"ключ\" = 'значение'\nfullscreen = false\n"},
      {"dotted key before the tables", "log.core = \"info\"\nz = 1\n[t]\nk = 2\n"},
      {"array of tables", "a = 1\n[[servers]]\nname = \"x\"\n[[servers]]\nname = \"y\"\n"},
      {"byte order mark", "\xEF\xBB\xBF" "fullscreen = false\n"},
  };
  // The three edits cover a key that many of the files already hold, a string that needs escaping,
  // and a bare number under a new key.
  const struct {
    const char* key;
    const char* value;
    bool quoted;
  } edits[] = {{"fullscreen", "true", false}, {"user_name", "Pël \"x\" \\ 雪", true}, {"frame_rate_limit", "144", false}};
  // Without a settings path StoreControlsSetting changes only the running value, and the reads
  // below would find the file unedited.
  UseSettingsFile();
  for (const auto& file : files) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(std::string(file.what) + ", " + edit.key);
      Write(settings(), file.before);
      const toml::table before = toml::parse(file.before);
      StoreControlsSetting(edit.key, edit.value, edit.quoted);
      const std::string text = Read(settings());
      ASSERT_FALSE(LastSettingsWriteFailed());
      toml::table after;
      ASSERT_NO_THROW(after = toml::parse(text)) << text;
      // The edited key reads back as written, everything else as before.
      toml::table expected = before;
      if (edit.quoted) {
        // The expected value is the raw text, so the quotes, the backslash and the non-ASCII
        // letters must survive both the escaping on the way out and the parser on the way back.
        expected.insert_or_assign(edit.key, std::string(edit.value));
      } else {
        // A bare value is typed by parsing it in a one-line document: "v = 144" yields an integer
        // and "v = true" a boolean. Inserting the text itself would make a string and the tables
        // would not compare equal.
        expected.insert_or_assign(edit.key, *toml::parse(std::string("v = ") + edit.value).get("v"));
      }
      // Comparing tables ignores layout, which is why comments and line endings are checked
      // separately below.
      EXPECT_EQ(after, expected) << text;
      // Comments stay word for word.
      for (std::string_view rest = file.before; !rest.empty();) {
        // The pattern wants a blank before the hash, so this loop checks comments that follow a
        // value and passes over those that start a line.
        const std::size_t hash = rest.find(" # ");
        if (hash == std::string_view::npos) break;
        // On a last line without a line feed, find returns npos and the count is far too large;
        // substr cuts it to what is left.
        const std::string_view comment = rest.substr(hash, rest.find('\n', hash) - hash);
        EXPECT_NE(text.find(comment), std::string::npos) << comment;
        // Stepping one character past the match drops its leading blank, so the same comment is
        // not found again and the loop ends.
        rest.remove_prefix(hash + 1);
      }
      if (std::string_view(file.before).find("\r\n") != std::string_view::npos) {
        // The first line feed must directly follow a carriage return. If the writer had ended an
        // earlier line with a bare line feed, the two positions would differ.
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << text;
      }
    }
  }
}

// The text breaks TOML twice, with a repeated key and a string that never closes. Two stores with
// different values follow, so the log count of one shows that a repeated failure on the same file
// is not reported again.
TEST_F(SettingsWriter, AFileThatDoesNotParseStaysByteForByteAndIsReportedOnce) {
  UseSettingsFile();
  const std::string broken = "a = 1\nfullscreen = false\nfullscreen = false\nname = \"open\n";
  Write(settings(), broken);
  StoreControlsSetting("mnk_sensitivity", "2.5", false);
  StoreControlsSetting("mnk_sensitivity", "3", false);
  EXPECT_EQ(Read(settings()), broken);
  EXPECT_EQ(FLAGS_mnk_sensitivity_storage_(), 3);  // the change holds for this run
  EXPECT_TRUE(LastSettingsWriteFailed());
  const auto texts = log_.texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [&](const std::string& t) {
                            return t.find("Cannot save " + settings().string() + ": it is not valid TOML") !=
                                   std::string::npos;
                          }),
            1);
  // Mended by hand: the next store lands and clears the note.
  Write(settings(), "a = 1\n");
  // The line written holds 4 and neither 2.5 nor 3: the later value for a key replaces the ones
  // that could not be saved.
  StoreControlsSetting("mnk_sensitivity", "4", false);
  EXPECT_EQ(Read(settings()), "a = 1\nmnk_sensitivity = 4\n");
  EXPECT_FALSE(LastSettingsWriteFailed());
}

// Each pair would leave the file invalid or changed beyond one key. "1\nc = 2" would slip in a
// second key, "[1" never closes, x and [t] hold a bare word that is no TOML value, and log_levels
// is already the name of a table. The call must return false and leave the bytes alone.
TEST_F(SettingsWriter, RefusesValuesAndKeysItCannotWriteSafely) {
  const std::string file = "a = 1\n[log_levels]\ncore = \"info\"\n";
  Write(settings(), file);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"b", "1\nc = 2"}, {"b", ""}, {"b", "[1"}, {"log_levels", "1"}, {"b", "x"}, {"b", "[t]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(UpsertTomlKey(settings(), c.key, c.value));
    EXPECT_EQ(Read(settings()), file);
  }
}

TEST_F(SettingsWriter, QuotesAnyTextIntoAValidTomlString) {
  const struct {
    const char* what;
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "F8", "\"F8\""},
      {"escapes", "a\"b\\c\n\t\x01\x7F", "\"a\\\"b\\\\c\\n\\t\\u0001\\u007F\""},
      {"every language", "Zoë 雪 😀", "\"Zoë 雪 😀\""},
      {"a stray continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"a cut sequence", "\xE6\x97", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"an overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TomlQuoted(c.text), c.quoted);
    EXPECT_NO_THROW(toml::parse("k = " + TomlQuoted(c.text)));
  }
}

// Replacing the path itself with a new file would turn the link into a plain file and leave the
// player's own copy stale. The test therefore checks the link, its target text and the file behind
// it after two writes.
TEST_F(SettingsWriter, ALinkedFileIsWrittenWhereTheLinkLeadsAndStaysALink) {
  // As dotfile managers keep it: a relative link into the player's own repository.
  std::filesystem::create_directories(dir_ / "dotfiles");
  Write(dir_ / "dotfiles" / "tolva.toml", "# mine\nbloom = true\n");
  std::filesystem::remove(settings());
  // A relative link is resolved from the folder that holds the link, so the target is computed
  // against the parent of settings() and not the working directory.
  std::filesystem::create_symlink(std::filesystem::relative(dir_ / "dotfiles" / "tolva.toml", settings().parent_path()),
                                  settings());
  const auto link = std::filesystem::read_symlink(settings());
  EXPECT_TRUE(UpsertTomlKey(settings(), "bloom", "false"));
  EXPECT_TRUE(UpsertTomlKey(settings(), "fullscreen", "true"));
  // An ASSERT, because read_symlink on the next line throws when the path is no longer a link.
  ASSERT_TRUE(std::filesystem::is_symlink(settings()));
  EXPECT_EQ(std::filesystem::read_symlink(settings()), link);
  EXPECT_EQ(Read(dir_ / "dotfiles" / "tolva.toml"), "# mine\nbloom = false\nfullscreen = true\n");
  // A single entry shows that no temporary file stays behind in the folder the link leads to.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "dotfiles"), std::filesystem::directory_iterator()),
            1);
}

TEST_F(SettingsWriter, AFileThatCannotBeReadIsLeftAsItIs) {
  // A folder where the file should be can be opened but not read.
  std::filesystem::create_directories(settings() / "inside");
  EXPECT_FALSE(UpsertTomlKey(settings(), "bloom", "false"));
  EXPECT_TRUE(std::filesystem::is_directory(settings() / "inside"));
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot write " + settings().string() + ": Is a directory"));
}

// The writer does not create missing folders. It reports the path it was given along with the
// system's reason.
TEST_F(SettingsWriter, AFolderThatCannotTakeTheFileLogsAndChangesNothing) {
  const std::filesystem::path missing = dir_ / "gone" / "tolva.toml";
  EXPECT_FALSE(UpsertTomlKey(missing, "bloom", "false"));
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot write " + missing.string() + ": No such file or directory"));
  EXPECT_FALSE(log_.Contains(".tmp")) << "the player never named a temporary file";
}

TEST_F(SettingsWriter, ALinkToNothingIsNamedAsThePlayerNamedIt) {
  const std::filesystem::path target = dir_ / "gone" / "tolva.toml";
  std::filesystem::create_symlink(target, settings());
  EXPECT_FALSE(UpsertTomlKey(settings(), "bloom", "false"));
  // is_symlink looks at the link itself, so it is true although the target does not exist; exists
  // would follow the link and say false.
  EXPECT_TRUE(std::filesystem::is_symlink(settings()));
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot write " + settings().string() + " (a link to " + target.string() +
                            "): No such file or directory"));
  EXPECT_FALSE(log_.Contains(".tmp")) << "the player never named a temporary file";
}

// The limit object lives only in the inner block, so it covers the write and not the checks after
// it. The old text must still be whole, which rules out writing over the file in place.
TEST_F(SettingsWriter, AWriteCutShortSaysWhyAndKeepsTheFile) {
  Write(settings(), "bloom = true\n");
  {
    tolva::common::testing::FileSizeLimit limit(4);  // the disk fills during the write
    EXPECT_FALSE(UpsertTomlKey(settings(), "bloom", "false"));
  }
  EXPECT_EQ(Read(settings()), "bloom = true\n");
  // The reason is built from the error code rather than spelled out, so the check follows the
  // wording of the platform.
  EXPECT_TRUE(log_.Contains(": " + std::make_error_code(std::errc::file_too_large).message()));
}

TEST_F(SettingsWriter, AChangeAFailedWriteCouldNotSaveGoesWithTheNextWrite) {
  Write(settings(), "a = 1\n");
  {
    tolva::common::testing::FileSizeLimit limit(4);  // the disk is full for the first write
    SaveSettingLater(settings(), "bloom", "false");
    // The flush has to happen inside the block: SaveSettingLater alone only queues the value, and
    // the write could otherwise take place after the limit is gone.
    FlushSettings();
  }
  EXPECT_TRUE(LastSettingsWriteFailed());
  EXPECT_EQ(Read(settings()), "a = 1\n");
  // A later good write saves it too, so clearing the failure drops nothing unseen.
  SaveSettingLater(settings(), "fullscreen", "true");
  FlushSettings();
  EXPECT_FALSE(LastSettingsWriteFailed());
  // Both keys are new to the file. The one from the current write lands first and the one carried
  // over from the failed write follows it.
  EXPECT_EQ(Read(settings()), "a = 1\nfullscreen = true\nbloom = false\n");
}

TEST_F(SettingsWriter, ReadsTopLevelValuesAsTheParserDoes) {
  Write(settings(),
        "# top\n  frame_rate_limit = 60   # most\nname = \"F8\"\nhash = \"a#b\"\narray = [1, 2]\n"
        "crlf = \"x\"\r\nliteral = 'C:\\dir'\nescaped = \"tab\\there \\u00E9\"\n\"quoted key\" = true\n"
        "ratio = 0.5\nlines = \"\"\"\nfirst\nsecond\"\"\"\ninline = { a = 1 }\n[log_levels]\ncore = \"info\"\n");
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"frame_rate_limit", "60"}, {"name", "F8"},          {"hash", "a#b"},
      {"array", "[1, 2]"},        {"crlf", "x"},           {"literal", "C:\\dir"},
      {"escaped", "tab\there é"}, {"quoted key", "true"},  {"ratio", "0.5"},
      {"lines", "first\nsecond"}, {"inline", "{ a = 1 }"}, {"core", ""},
      {"log_levels", ""},         {"missing", ""},         {"frame", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadTomlValue(settings(), c.key), c.value) << c.key;
  EXPECT_EQ(ReadTomlValue(dir_ / "none.toml", "name"), "");
  Write(settings(), "name = \"F8\"\nname = \"F9\"\n");  // not TOML: nothing is read from it
  EXPECT_EQ(ReadTomlValue(settings(), "name"), "");
}

// The last value contains a line feed followed by what looks like a setting. Escaped, it stays on
// one line inside the string, so no separate bloom key appears in the file.
TEST_F(SettingsWriter, StoresControlsSettingsQuotedOrBare) {
  UseSettingsFile();
  StoreControlsSetting("keybind_a", "F8", true);
  StoreControlsSetting("mnk_sensitivity", "0.5", false);
  StoreControlsSetting("user_name", "a\"b\\c\nbloom = false", true);
  EXPECT_EQ(Read(settings()),
            "keybind_a = \"F8\"\nmnk_sensitivity = 0.5\nuser_name = \"a\\\"b\\\\c\\nbloom = false\"\n");
  EXPECT_EQ(FLAGS_keybind_a_storage_(), "F8");
  EXPECT_EQ(FLAGS_mnk_sensitivity_storage_(), 0.5);
  EXPECT_TRUE(log_.Contains("[Tolva controls] keybind_a = F8"));
}

// Thirty-one stores are made while the first write is held back. They must return without waiting,
// and the file must end up with just the last sharpness value and the key binding.
TEST_F(SettingsWriter, SavesOffTheCallingThreadAndTakesABurstInOneWrite) {
  UseSettingsFile();
  Write(settings(), "# mine\nbloom = true\n");
  // The first write waits until the test lets it go, as a slow disk would.
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  // The hook runs on the writing thread while the test reads the results on its own, so both the
  // counter and the flag are atomic.
  std::atomic<int> writes{0};
  std::atomic<bool> on_caller{false};
  const std::thread::id caller = std::this_thread::get_id();
  testing::SetBeforeSettingsWrite([&] {
    if (std::this_thread::get_id() == caller) on_caller = true;
    // Only the first write waits; writes++ yields 0 once, so a later write goes straight through.
    if (writes++ == 0) released.wait();
  });
  for (int step = 1; step <= 30; ++step)
    StoreControlsSetting("upscaling_sharpness", (step < 10 ? "0.0" : "0.") + std::to_string(step), false);
  StoreControlsSetting("keybind_a", "F8", true);
  // Every step applied at once, none waited for the disk.
  EXPECT_EQ(rex::cvar::GetFlagByName("upscaling_sharpness"), "0.300000");
  go.set_value();
  EXPECT_EQ(Read(settings()), "# mine\nbloom = true\nupscaling_sharpness = 0.30\nkeybind_a = \"F8\"\n");
  // One write may already be under way with the first value when the rest arrive; a second one
  // then takes everything that queued up behind it.
  EXPECT_LE(writes.load(), 2);
  EXPECT_FALSE(on_caller.load());
  // The hook captures locals of this test by reference and must be removed before they go out of
  // scope.
  testing::SetBeforeSettingsWrite(nullptr);
}

TEST_F(SettingsWriter, WithoutASettingsPathControlsApplyOnly) {
  StoreControlsSetting("mnk_invert_y", "true", false);
  StoreControlsSetting("keybind_b", "B", true);
  EXPECT_EQ(FLAGS_keybind_b_storage_(), "B");
  // The relative name checks that no file was created in the working directory as a fallback.
  EXPECT_FALSE(std::filesystem::exists("tolva.toml"));
}

TEST_F(SettingsWriter, ReadsControlsDefaultsBesideTheSettingsFile) {
  UseSettingsFile();
  Write(dir_ / "tolva.default.toml", "keybind_a = \"Space\"\ndouble = \"\"\"x\"\"\"\nmnk_sensitivity = 1.0\n");
  EXPECT_EQ(ControlsSettingDefault("keybind_a"), "Space");
  EXPECT_EQ(ControlsSettingDefault("double"), "x");
  // Numbers come back in normalised form, so 1.0 in the file reads as "1"; comparing against the
  // file's own spelling would fail.
  EXPECT_EQ(ControlsSettingDefault("mnk_sensitivity"), "1");
  EXPECT_EQ(ControlsSettingDefault("keybind_b"), "");
  std::filesystem::remove(dir_ / "tolva.default.toml");
  // The same key gave "Space" before the file was removed, so the answer is read afresh and not
  // remembered.
  EXPECT_EQ(ControlsSettingDefault("keybind_a"), "");
}

// The order of choice is the player's own language, then the texts stored under "int", then the
// smallest language code. With deu and aaa stored but no "int", aaa wins because it sorts first.
TEST_F(SettingsWriter, HandsTheControlsMenuTheTextsOfThePlayerLanguage) {
  EXPECT_TRUE(ControlsTextsFromGame().back.empty());
  GameControlsTexts german;
  german.back = "Zurück";
  GameControlsTexts english;
  english.back = "Back";
  english.setting_labels[3] = "Invert";
  GameControlsTexts czech_first;  // smallest code of the rest
  czech_first.back = "Aaa";
  SetControlsTexts("deu", german);
  EXPECT_EQ(ControlsTextsFromGame().back, "Zurück");  // no English yet: the smallest code
  SetControlsTexts("aaa", czech_first);
  EXPECT_EQ(ControlsTextsFromGame().back, "Aaa");
  SetControlsTexts("int", english);
  // With 3 set the texts under deu are chosen even though both other sets are present. With 5,
  // which has none here, the choice falls to "int" and not to aaa.
  FLAGS_user_language_storage_() = 3;
  EXPECT_EQ(ControlsTextsFromGame().back, "Zurück");
  FLAGS_user_language_storage_() = 5;
  EXPECT_EQ(ControlsTextsFromGame().back, "Back");
  EXPECT_EQ(ControlsTextsFromGame().setting_labels.at(3), "Invert");
}

}  // namespace
}  // namespace tolva::menu::testing
