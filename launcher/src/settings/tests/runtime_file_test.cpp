/*
 * Checks the text made for the runtime settings file and the reading of settings back from such a
 * file. Most tests hand old file text and a Settings record to runtime_file_text through the
 * written helper, then compare the exact text where order and comments matter, or the parsed table
 * where only the values do. Nothing touches the disk: the path passed along is there to name the
 * file in errors.
 */
#include "settings/runtime_file.h"

#include <gtest/gtest.h>

namespace tolva::settings {
namespace {

// A failure is recorded without ending the test, and the caller goes on with empty text, so the
// first message to look at is the one from here.
std::string written(std::string_view old_text, const Settings& settings) {
  auto text = runtime_file_text(old_text, settings, "/data/runtime/tolva.toml");
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

toml::table parsed(const std::string& text) { return toml::parse(text); }

TEST(RuntimeFile, NewFileHasTheHeaderThenTheKeysInOrder) {
  Settings s;
  s.game_folder = "/games/Dunmere 3";
  s.user_name = "  Ada ";
  s.fullscreen = false;
  s.game_language = "DEU";
  s.graphics.render_resolution = "2560x1440";
  s.account = "vastrel";
  s.overlay_key = "f11";
  // Text of nothing but white space counts as a new file and gets the header.
  for (std::string_view old_text : {"", " \n\t\n"}) {
    // The values are normalised on the way: the name loses its outer blanks, "f11" becomes "F11",
    // DEU becomes language 3 and country 24, and the account "vastrel" becomes network_mode
    // "online".
    EXPECT_EQ(written(old_text, s),
              "# Tolva runtime settings.\n"
              "#\n"
              "# Written by the launcher and by the in-game settings menu (F4). Every key is a runtime setting\n"
              "# (cvar) name; tolva.default.toml, beside the runtime, documents all of them.\n"
              "\n"
              "gpu_plugin = \"xenos\"\n"
              "fullscreen = false\n"
              "game_data_root = \"/games/Dunmere 3\"\n"
              "user_name = \"Ada\"\n"
              "user_language = 3\n"
              "user_country = 24\n"
              "render_resolution = \"2560x1440\"\n"
              "network_mode = \"online\"\n"
              "bind_vastrel_overlay = \"F11\"\n");
  }
}

// Keys already in the file change on their own line, and missing ones are added after the existing
// text. The two old graphics keys, draw_resolution_scale_x and texture_cache_memory_limit_soft,
// are removed, while frame_rate_limit is not the launcher's and stays.
TEST(RuntimeFile, KeepsForeignLinesAndOnlyTouchesItsOwnKeys) {
  const std::string old_text =
      "# my notes\n"
      "fullscreen = true\n"
      "frame_rate_limit = 144\n"
      "user_name = \"Old\"\n"
      "draw_resolution_scale_x = 2\n"
      "render_resolution = \"auto\"\n"
      "texture_cache_memory_limit_soft = 1\n";
  Settings s;
  s.fullscreen = false;
  s.user_name = "New";
  s.graphics.render_resolution = "auto";
  EXPECT_EQ(written(old_text, s),
            "# my notes\n"
            "fullscreen = false\n"
            "frame_rate_limit = 144\n"
            "user_name = \"New\"\n"
            "render_resolution = \"auto\"\n"
            "gpu_plugin = \"xenos\"\n"
            "bind_vastrel_overlay = \"F1\"\n");
  // A comment is content, so this file gets no header. The texts without a value in a default
  // record add no key.
  EXPECT_EQ(written("# only a comment\n", Settings{}),
            "# only a comment\n"
            "gpu_plugin = \"xenos\"\n"
            "fullscreen = true\n"
            "bind_vastrel_overlay = \"F1\"\n");
}

TEST(RuntimeFile, LanguageAndCountryNumbers) {
  struct Case {
    std::optional<std::string> code;
    std::optional<int> language, country;
  };
  // Codes match exactly: "deu" and "DEU " give no numbers. Language and country are separate
  // answers: CZE and HUN share language 1 but have countries 23 and 42, and INT has a language
  // without a country.
  const Case cases[] = {
      {"INT", 1, {}},   {"CZE", 1, 23},  {"HUN", 1, 42},  {"JPN", 2, 53},   {"DEU", 3, 24},
      {"FRA", 4, 34},   {"ESN", 5, 31},  {"ESM", 5, 71},  {"ITA", 6, 50},   {"KOR", 7, 56},
      {"CHN", 8, 101},  {"PTB", 9, 13},  {"POL", 11, 82}, {"RUS", 12, 88},  {"ENG", {}, {}},
      {"deu", {}, {}},  {"DEU ", {}, {}}, {"", {}, {}},   {std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    Settings s;
    s.game_language = c.code;
    // Old values must go when the new language has none.
    const toml::table file = parsed(written("user_language = 10\nuser_country = 99\n", s));
    EXPECT_EQ(file["user_language"].value<int>(), c.language) << c.code.value_or("(none)");
    EXPECT_EQ(file["user_country"].value<int>(), c.country) << c.code.value_or("(none)");
  }
}

TEST(RuntimeFile, OptionalKeysAreSetOrRemoved) {
  const std::string old_text =
      "game_data_root = \"/old\"\nuser_name = \"Old\"\nrender_resolution = \"auto\"\nnetwork_mode = \"offline\"\n";
  struct Case {
    std::string name;
    Settings settings;
    std::optional<std::string> user_name, network_mode, overlay;
  };
  Settings blank_name;
  blank_name.user_name = " \t ";
  Settings local;
  local.account = "local";
  Settings vastrel;
  vastrel.account = "vastrel";
  Settings guest;
  guest.account = "guest";
  guest.overlay_key = "F7";
  Settings f4;
  f4.overlay_key = "F4";
  // Only "local" and "vastrel" change network_mode; with "guest" or no account the "offline"
  // already in the file stays. F7 and F4 are not usable overlay keys, and F4 opens the in-game
  // settings menu, so both become F1.
  const Case cases[] = {
      {"defaults", Settings{}, {}, "offline", "F1"},
      {"blank name", blank_name, {}, "offline", "F1"},
      {"local", local, {}, "system_link", "F1"},
      {"vastrel", vastrel, {}, "online", "F1"},
      {"guest", guest, {}, "offline", "F1"},
      {"F4", f4, {}, "offline", "F1"},
  };
  for (const auto& c : cases) {
    const toml::table file = parsed(written(old_text, c.settings));
    // No case sets a game folder or a resolution, so the old values have to disappear instead of
    // lingering from an earlier save.
    EXPECT_FALSE(file.contains("game_data_root")) << c.name;
    EXPECT_FALSE(file.contains("render_resolution")) << c.name;
    EXPECT_EQ(file["user_name"].value<std::string>(), c.user_name) << c.name;
    EXPECT_EQ(file["network_mode"].value<std::string>(), c.network_mode) << c.name;
    EXPECT_EQ(file["bind_vastrel_overlay"].value<std::string>(), c.overlay) << c.name;
  }
}

TEST(RuntimeFile, KeysOfTheWrongKindAreReplacedOnWriteAndIgnoredOnRead) {
  const std::string old_text =
      "fullscreen = \"yes\"\ngame_data_root = 5\nuser_name = true\nbind_vastrel_overlay = 11\n"
      "render_resolution = 1\ndraw_resolution_scale_x = \"2\"\n";
  Settings read;
  // A value of the wrong kind leaves the field at its default and does not fail the read. The
  // scale "2" is text, so it gives no resolution even with the automatic flag set to true.
  read_settings(parsed(old_text), true, read);
  EXPECT_TRUE(read.fullscreen);
  EXPECT_EQ(read.game_folder, std::nullopt);
  EXPECT_EQ(read.user_name, std::nullopt);
  EXPECT_EQ(read.graphics.render_resolution, std::nullopt);
  EXPECT_EQ(read.overlay_key, "F1");

  Settings s;
  s.game_folder = "/g";
  const toml::table file = parsed(written(old_text, s));
  EXPECT_EQ(file["fullscreen"].value<bool>(), true);
  EXPECT_EQ(file["game_data_root"].value<std::string>(), "/g");
  // The record has no name, so the key goes even though its old value was not text.
  EXPECT_FALSE(file.contains("user_name"));
  EXPECT_FALSE(file.contains("draw_resolution_scale_x"));
}

TEST(RuntimeFile, OldStyleRenderResolution) {
  struct Case {
    std::string text;
    bool resolution_auto;
    std::optional<std::string> want;
  };
  // Without the automatic flag, scale n stands for n×1280 by n×720, for n from 1 to 3: 3 gives
  // 3840x2160, while 0 and 5 give nothing. With the flag, scale 2 gives "auto". The float 2.0 is
  // not accepted as a scale. A render_resolution text wins over the scale, but one of the wrong
  // kind does not count.
  const Case cases[] = {
      {"draw_resolution_scale_x = 2\n", true, "auto"},
      {"draw_resolution_scale_x = 1\n", false, "1280x720"},
      {"draw_resolution_scale_x = 2\n", false, "2560x1440"},
      {"draw_resolution_scale_x = 3\n", false, "3840x2160"},
      {"draw_resolution_scale_x = 5\n", false, std::nullopt},
      {"draw_resolution_scale_x = 0\n", false, std::nullopt},
      {"draw_resolution_scale_x = 2.0\n", true, std::nullopt},
      {"render_resolution = \"1280x720\"\ndraw_resolution_scale_x = 3\n", true, "1280x720"},
      {"render_resolution = false\ndraw_resolution_scale_x = 3\n", false, "3840x2160"},
      {"", true, std::nullopt},
  };
  for (const auto& c : cases) {
    Settings s;
    read_settings(parsed(c.text), c.resolution_auto, s);
    EXPECT_EQ(s.graphics.render_resolution, c.want) << c.text;
  }
}

// The values carry quotes, line breaks, a table header and control characters. Each must come back
// as the same text or be dropped, and none may end its string early and start a new key.
TEST(RuntimeFile, NoValueCanAddAKeyOrBreakTheFile) {
  Settings s;
  s.game_folder = "/x\"\nfullscreen = false\n#";
  s.user_name = "a\\\" = 1\r\n[table]\nb";
  s.graphics.render_resolution = "\x01\x7f'''\"\"\"";
  s.game_language = "DEU\nuser_country = 1";
  s.overlay_key = "F2\"\nevil = 1";
  const std::string text = written("", s);
  const toml::table file = parsed(text);
  // The count catches a stray key such as evil. The language code matches no known one because of
  // its tail, so user_language and user_country are missing too.
  EXPECT_EQ(file.size(), 6u) << text;  // gpu_plugin fullscreen game_data_root user_name render_resolution overlay
  EXPECT_EQ(file["game_data_root"].value<std::string>(), *s.game_folder);
  EXPECT_EQ(file["user_name"].value<std::string>(), *s.user_name);
  EXPECT_EQ(file["render_resolution"].value<std::string>(), *s.graphics.render_resolution);
  EXPECT_EQ(file["fullscreen"].value<bool>(), true);
  // "F2" followed by more text is not a key name, so the default is written.
  EXPECT_EQ(file["bind_vastrel_overlay"].value<std::string>(), "F1");
}

TEST(RuntimeFile, InvalidTomlStopsTheWrite) {
  // TOML forbids a repeated key. Going on would mean choosing one of the two values, so no text is
  // returned.
  const auto text = runtime_file_text("a = 1\na = 2\n", Settings{}, "/data/runtime/tolva.toml");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().starts_with("/data/runtime/tolva.toml is not valid TOML: ")) << text.error();
}

}  // namespace
}  // namespace tolva::settings
