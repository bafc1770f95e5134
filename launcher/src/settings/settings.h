// The launcher's settings: the record the front end sees, the launcher file,
// and the operations that split the record over the launcher file and the
// runtime settings file.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::settings {

struct GraphicsValues {
  std::optional<std::string> render_resolution;  // "auto" or "<width>x<height>"

  bool operator==(const GraphicsValues&) const = default;
};

// The record exchanged with the front end; JSON keys in camelCase, in the
// order of the fields.
struct Settings {
  std::optional<std::string> game_folder;
  std::optional<std::string> user_name;
  bool fullscreen = true;
  GraphicsValues graphics;
  std::string ui_language = "auto";
  std::optional<std::string> game_language;  // three-letter code: "INT", "DEU", ...
  bool game_language_chosen = false;
  std::string achievements_view = "list";
  std::optional<std::string> seen_release_notes;
  std::optional<std::string> gpu;
  std::string saves_folder;
  bool minimize_while_playing = true;
  std::optional<std::string> account;  // "local" or "vastrel"
  std::string overlay_key = "F1";

  bool operator==(const Settings&) const = default;
};

void to_json(nlohmann::ordered_json& j, const GraphicsValues& graphics);
void to_json(nlohmann::ordered_json& j, const Settings& settings);

// Reads a record sent by the front end: an object with the keys above (or an
// array of the values in field order). Unknown keys are ignored; null stands
// for an absent optional text. The error names the missing or mistyped field.
std::expected<GraphicsValues, std::string> graphics_from_json(const nlohmann::json& j);
std::expected<Settings, std::string> settings_from_json(const nlohmann::json& j);

// The contents of "launcher.toml".
struct LauncherFile {
  bool resolution_auto = true;  // read only: decides the old render resolution migration
  std::string ui_language = "auto";
  std::optional<std::string> game_language;
  bool game_language_chosen = false;
  std::string achievements_view = "list";
  std::optional<std::string> seen_release_notes;
  std::optional<std::string> gpu;
  std::optional<std::string> saves_folder;
  bool minimize_while_playing = true;
  std::optional<std::string> account;

  bool operator==(const LauncherFile&) const = default;
};

// The logger of what the launcher's files hold and it does not use.
inline constexpr std::string_view kLogTarget = "tolva_launcher_lib::settings";

// Every default when the text is not valid TOML or a key has the wrong kind.
LauncherFile launcher_file_from_toml(std::string_view text);
// Why the text reads as every default: "line N: ..." where it breaks the
// syntax or a key holds the wrong kind of value; none when it reads.
std::optional<std::string> launcher_file_problem(std::string_view text);
// A fresh document, one "key = value" line per written key.
std::string to_toml(const LauncherFile& file);

// One of "F1", "F2", "F5", "F6", "F8", "F9", "F10", "F11", "F12" (ASCII case
// ignored); anything else, or nothing, gives "F1".
std::string overlay_key(std::optional<std::string_view> key);
std::string default_overlay_key();
std::string default_achievements_view();

// Where the two settings files are. Built per call; nothing is cached, so
// the game's own edits of the runtime settings file are always seen.
struct SettingsPaths {
  std::filesystem::path runtime_settings;  // <data>/runtime/tolva.toml
  std::filesystem::path launcher_file;     // <data>/launcher.toml
  std::filesystem::path default_saves;     // the saves folder when the launcher file names none

  std::expected<Settings, std::string> load() const;
  // Writes the runtime settings file, then the launcher file. A runtime
  // settings file that is not valid TOML stops it before anything is written.
  std::expected<void, std::string> save(const Settings& settings) const;

  std::expected<std::filesystem::path, std::string> saves_folder() const;
  // Also in the runtime settings file, where it names the saves folder.
  std::expected<void, std::string> set_saves_folder(const std::filesystem::path& folder) const;
  // Names the saves and cache folders of a launch in the runtime settings
  // file, when it exists, so that the game started without the launcher (its
  // desktop entry) uses the same ones.
  std::expected<void, std::string> record_game_folders(const std::filesystem::path& saves,
                                                       const std::filesystem::path& cache) const;

  // Turns a runtime settings file that has "draw_resolution_scale_x" but no
  // "render_resolution" into the current form; leaves any other file alone.
  std::expected<void, std::string> migrate_render_resolution() const;

  // Where "launcher.toml" does not read, as the player is told: its path and
  // line. None when it reads or is absent.
  std::optional<std::string> launcher_file_problem() const;
  // What every writer of "launcher.toml" answers before writing: a file that
  // does not read would come back with the player's lines at their defaults.
  std::expected<void, std::string> check_launcher_file() const;
  static std::expected<LauncherFile, std::string> load_launcher_file(const std::filesystem::path& path);
  static std::expected<void, std::string> save_launcher_file(const std::filesystem::path& path,
                                                             const LauncherFile& file);
};

}  // namespace tolva::settings
