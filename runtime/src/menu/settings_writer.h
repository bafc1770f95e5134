#pragma once
// Saving values changed in the game into the runtime settings file, and the
// controls menu's defaults and texts. The file is edited on a real parse of
// it: one key's value changes, every other byte stays.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::menu {

// One language's texts of the game for the controls menu.
struct GameControlsTexts {
  std::map<std::string, std::string> buttons;  // key names ending in "String"
  std::string controller_title;
  std::map<int, std::string> setting_labels;            // by profile setting id
  std::map<int, std::vector<std::string>> value_names;  // by profile setting id, in value order
  std::string back;
  std::string defaults;
};

// Called once at start; while no path is set nothing is written.
void SetPcOptionsConfigPath(std::filesystem::path path);
// Sets the flag, logs it and saves it; a quoted value is written as a TOML string.
void StoreControlsSetting(const std::string& name, const std::string& value, bool quoted);
// The setting's text in tolva.default.toml beside the settings file; empty when missing.
std::string ControlsSettingDefault(const std::string& name);
// The texts of the player's language, else English ("int"), else the first.
GameControlsTexts ControlsTextsFromGame();
// Recorded while the game's localisation is patched, by language code.
void SetControlsTexts(const std::string& language, GameControlsTexts texts);

// `text` with the top-level `key` set to the TOML value `value`: the old
// value replaced wherever and however it is written, else a new line after
// the last top-level value and before the first table. The result is parsed
// again; an error text when `text` or the result does not hold what it should.
std::expected<std::string, std::string> SetTomlKey(std::string_view text, const std::string& key,
                                                   const std::string& value);
// Sets `key` in the file (a missing file is created), through a temporary
// file and a rename; false (logged) when the file could not be read, does
// not parse, or could not be saved. A file that does not parse stays as it is.
bool UpsertTomlKey(const std::filesystem::path& path, const std::string& key, const std::string& value);
// Hands the change to the settings writer thread and returns at once; the
// changes of a burst (a held slider key) are saved in one write.
void SaveSettingLater(const std::filesystem::path& path, const std::string& key, const std::string& value);
// Waits until every change handed over so far is saved, or failed.
void FlushSettings();
// Whether the last write of a settings file failed (the change then holds
// only until the game closes); a later good write clears it.
bool LastSettingsWriteFailed();
// The value of a top-level key as a flag takes it (a string's own text,
// numbers and booleans as written by the flags, other values as written in
// the file); empty when the file does not parse or lacks the key.
std::string ReadTomlValue(const std::filesystem::path& path, const std::string& key);
std::string TomlValueText(std::string_view text, const std::string& key);
// `text` as a TOML basic string, escaped; invalid UTF-8 becomes U+FFFD.
std::string TomlQuoted(std::string_view text);

}  // namespace tolva::menu
