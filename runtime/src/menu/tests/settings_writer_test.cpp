#include "menu_fixture.h"
#include "rex/sdk_flags.h"

namespace tolva::menu::testing {
namespace {

using SettingsWriter = OptionsTest;

TEST_F(SettingsWriter, UpdatesOneLineAndKeepsTheRest) {
  const struct {
    const char* what;
    const char* before;  // null: no file
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"blanks and a comment", "  fullscreen   =  false # window\n", "fullscreen", "true", "fullscreen = true\n"},
      {"the first of two", "a = 1\nfullscreen = false\nfullscreen = false\n", "fullscreen", "true",
       "a = 1\nfullscreen = true\nfullscreen = false\n"},
      {"appended, others kept", "# Tolva\n\nscale = 1\n", "bloom", "false", "# Tolva\n\nscale = 1\nbloom = false\n"},
      // A key after a table header would belong to the table and be lost.
      {"before the first table", "# Tolva\na = 1\n\n# levels\n[log_levels]\ncore = \"info\"", "bloom", "false",
       "# Tolva\na = 1\nbloom = false\n\n# levels\n[log_levels]\ncore = \"info\"\n"},
      {"only tables", "[log_levels]\ncore = \"info\"\n", "bloom", "false",
       "bloom = false\n[log_levels]\ncore = \"info\"\n"},
      {"a longer name is another key", "fullscreen_mode = 1\n#fullscreen = 1\n", "fullscreen", "true",
       "fullscreen_mode = 1\n#fullscreen = 1\nfullscreen = true\n"},
      {"a table's own key is not the setting", "a = 1\n[log_levels]\nbloom = true\n", "bloom", "false",
       "a = 1\nbloom = false\n[log_levels]\nbloom = true\n"},
      {"carriage returns stay on other lines", "a = 1\r\nbloom = true\r\n", "bloom", "false", "a = 1\r\nbloom = false\n"},
      {"a tab before the equals sign", "\tbloom\t= true\n", "bloom", "false", "bloom = false\n"},
      {"no file", nullptr, "bloom", "false", "bloom = false\n"},
      {"an empty file", "", "bloom", "false", "bloom = false\n"},
      {"a key with no equals sign", "bloom\n", "bloom", "false", "bloom\nbloom = false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(settings());
    if (c.before) Write(settings(), c.before);
    EXPECT_TRUE(UpsertTomlKey(settings(), c.key, c.value));
    EXPECT_EQ(Read(settings()), c.after);
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(SettingsWriter, AFileThatCannotBeReadIsLeftAsItIs) {
  // A folder where the file should be can be opened but not read.
  std::filesystem::create_directories(settings() / "inside");
  EXPECT_FALSE(UpsertTomlKey(settings(), "bloom", "false"));
  EXPECT_TRUE(std::filesystem::is_directory(settings() / "inside"));
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot write " + settings().string()));
}

TEST_F(SettingsWriter, AFolderThatCannotTakeTheFileLogsAndChangesNothing) {
  const std::filesystem::path missing = dir_ / "gone" / "tolva.toml";
  EXPECT_FALSE(UpsertTomlKey(missing, "bloom", "false"));
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot write " + missing.string() + ".tmp."));
}

TEST_F(SettingsWriter, ReadsTopLevelValues) {
  Write(settings(),
        "# top\n  frame_rate_limit = 60   # most\nname = \"F8\"\nhash = \"a#b\"\narray = [1, 2]\nempty =\n"
        "crlf = \"x\"\r\nquote = \"\n[log_levels]\ncore = \"info\"\n");
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"frame_rate_limit", "60"}, {"name", "F8"},    {"hash", "\"a"}, {"array", "[1, 2]"}, {"empty", ""},
      {"crlf", "x"},              {"quote", "\""},   {"core", ""},    {"missing", ""},     {"frame", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadTomlValue(settings(), c.key), c.value) << c.key;
  EXPECT_EQ(ReadTomlValue(dir_ / "none.toml", "name"), "");
}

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

TEST_F(SettingsWriter, WithoutASettingsPathControlsApplyOnly) {
  StoreControlsSetting("mnk_invert_y", "true", false);
  StoreControlsSetting("keybind_b", "B", true);
  EXPECT_EQ(FLAGS_keybind_b_storage_(), "B");
  EXPECT_FALSE(std::filesystem::exists("tolva.toml"));
}

TEST_F(SettingsWriter, ReadsControlsDefaultsBesideTheSettingsFile) {
  UseSettingsFile();
  Write(dir_ / "tolva.default.toml", "keybind_a = \"Space\"\ndouble = \"\"\"x\"\"\"\nmnk_sensitivity = 1.0\n");
  EXPECT_EQ(ControlsSettingDefault("keybind_a"), "Space");
  EXPECT_EQ(ControlsSettingDefault("double"), "\"x\"");
  EXPECT_EQ(ControlsSettingDefault("mnk_sensitivity"), "1.0");
  EXPECT_EQ(ControlsSettingDefault("keybind_b"), "");
  std::filesystem::remove(dir_ / "tolva.default.toml");
  EXPECT_EQ(ControlsSettingDefault("keybind_a"), "");
}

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
  FLAGS_user_language_storage_() = 3;
  EXPECT_EQ(ControlsTextsFromGame().back, "Zurück");
  FLAGS_user_language_storage_() = 5;
  EXPECT_EQ(ControlsTextsFromGame().back, "Back");
  EXPECT_EQ(ControlsTextsFromGame().setting_labels.at(3), "Invert");
}

}  // namespace
}  // namespace tolva::menu::testing
