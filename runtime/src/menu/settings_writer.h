#pragma once
// Saving values changed in the game into the runtime settings file, one
// "key = value" line at a time, and the controls menu's defaults and texts.
#include <filesystem>
#include <map>
#include <string>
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

// Replaces the first line of `key` (wherever it stands) by "key = value",
// or appends it; every other line stays. Written through a temporary file
// and a rename; false (logged) when the file could not be read or saved.
bool UpsertTomlKey(const std::filesystem::path& path, const std::string& key, const std::string& value);
// Whether the last write of a settings file failed (the change then holds
// only until the game closes); a later good write clears it.
bool LastSettingsWriteFailed();
// The value of a top-level key (before the first section), unquoted; empty when missing.
std::string ReadTomlValue(const std::filesystem::path& path, const std::string& key);
// `text` as a TOML basic string, with quotes, backslashes and control characters escaped.
std::string TomlQuoted(const std::string& text);

}  // namespace tolva::menu
