/*
 * Loads, merges and saves the settings that live in two TOML files, and converts the whole record
 * to and from JSON. Loading reads both files and combines them into one Settings; saving edits the
 * old text of the runtime settings file and builds the launcher file anew. A broken launcher file
 * reads as all defaults, so save and set_saves_folder call check_launcher_file before they write.
 * The non-static SettingsPaths methods that change files hold one mutex over the whole read and
 * write, and work through unlocked helpers beneath it.
 */
#include "settings/settings.h"

#include <array>
#include <memory>
#include <mutex>
#include <set>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/utf8.h"
#include "settings/files.h"
#include "settings/runtime_file.h"
#include "settings/text.h"
#include "settings/toml_lines.h"

namespace tolva::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

template <class T>
using Result = std::expected<T, std::string>;

// The spellings that reach the file; overlay_key returns one of these whatever case it was given.
// F3, F4 and F7 are not accepted and fall back to "F1".
constexpr std::array<std::string_view, 9> kOverlayKeys = {"F1", "F2", "F5", "F6", "F8",
                                                          "F9", "F10", "F11", "F12"};

// Serialises the read-modify-write of the launcher's two files, so that a
// save and a saves folder change running at once can't undo each other.
std::mutex& write_mutex() {
  // Not recursive: code that already holds it must call load_settings and save_settings, since
  // SettingsPaths::save would lock it a second time. It covers this process only, not the game's
  // own writes.
  static std::mutex mutex;
  return mutex;
}

// Writes null rather than leaving the key out, so the front end gets every key of the record.
void put_optional(nlohmann::ordered_json& j, const char* key, const std::optional<std::string>& text) {
  if (text)
    j[key] = *text;
  else
    j[key] = nullptr;
}

// Fields of a record sent as a JSON object (by key) or array (by position).
class FieldReader {
 public:
  // Keeps a reference to `j`, which must outlive the reader; `record` is copied and used in error
  // texts.
  FieldReader(const json& j, std::string_view record, std::size_t field_count)
      : j_(j), record_(record), field_count_(field_count) {}

  // Run before any field is read. A short array is let through, as its missing tail is settled
  // field by field; a long one fails, for example with "invalid length 15, expected struct
  // Settings with 14 elements".
  Result<void> check() const {
    if (!j_.is_object() && !j_.is_array())
      return std::unexpected("invalid type: " + std::string(j_.type_name()) + ", expected " + record_);
    if (j_.is_array() && j_.size() > field_count_)
      return std::unexpected("invalid length " + std::to_string(j_.size()) + ", expected " + record_ +
                             " with " + std::to_string(field_count_) + " elements");
    return {};
  }

  // nullptr means that the field is missing. A JSON null comes back as a pointer to a null value,
  // so callers can tell the two apart. The index is compared with the size first because the const
  // operator[] of an array does not check it.
  const json* get(std::size_t index, const char* key) const {
    if (j_.is_array()) return index < j_.size() ? &j_[index] : nullptr;
    const auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }

  // For a number sent as "fullscreen" this gives "invalid type: number, expected a boolean for
  // `fullscreen` in struct Settings".
  std::string invalid(const json& value, std::string_view expected, const char* key) const {
    return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected) +
           " for `" + key + "` in " + record_;
  }

  // The fallback stands in for a missing field only: null or a value of another type is an error
  // even where a fallback is given.
  Result<bool> boolean(std::size_t index, const char* key, std::optional<bool> fallback = {}) const {
    const json* value = get(index, key);
    if (!value) {
      if (fallback) return *fallback;
      return std::unexpected(std::string("missing field `") + key + "`");
    }
    if (!value->is_boolean()) return std::unexpected(invalid(*value, "a boolean", key));
    return value->get<bool>();
  }

  Result<std::string> text(std::size_t index, const char* key,
                           std::optional<std::string_view> fallback = {}) const {
    const json* value = get(index, key);
    if (!value) {
      if (fallback) return std::string(*fallback);
      return std::unexpected(std::string("missing field `") + key + "`");
    }
    if (!value->is_string()) return std::unexpected(invalid(*value, "a string", key));
    return value->get<std::string>();
  }

  // Missing and null both give an empty optional, matching the null that put_optional writes.
  Result<std::optional<std::string>> optional_text(std::size_t index, const char* key) const {
    const json* value = get(index, key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return std::unexpected(invalid(*value, "a string or null", key));
    return value->get<std::string>();
  }

 private:
  const json& j_;
  std::string record_;
  std::size_t field_count_;
};

// Collects field results, keeping the first error.
class Fields {
 public:
  // On failure `into` keeps its earlier value and reading goes on. Later errors are dropped, so
  // the caller checks error() once, after the last field, and gets the first problem in field
  // order.
  template <class T, class U>
  void take(Result<T> result, U& into) {
    if (!result) {
      if (!error_) error_ = result.error();
      return;
    }
    into = std::move(*result);
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::optional<std::string> error_;
};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z by hand, so the result doesn't depend on the locale and bytes outside ASCII
    // match only themselves.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::shared_ptr<spdlog::logger> logger() {
  if (auto existing = spdlog::get(std::string(kLogTarget))) return existing;
  try {
    return spdlog::stderr_color_mt(std::string(kLogTarget));
  } catch (const spdlog::spdlog_ex&) {
    // Another thread may register the name between the lookup and the creation; spdlog then
    // throws, and the logger that thread made is used.
    return spdlog::get(std::string(kLogTarget));
  }
}

// Every command reads the file afresh; the player hears of each problem once.
void say_once(const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    // Guards the set alone and ends before the logging. The whole line is the key, so the same
    // problem at another line number is told again.
    std::lock_guard lock(mutex);
    if (!said.insert(line).second) return;
  }
  if (auto log = logger()) log->warn("{}", line);
}

std::string refused_launcher_file(const std::string& problem) {
  return problem + "; the file was left as it is: mend it or remove it";
}

// Fails when either file can't be read or the runtime settings file doesn't parse. A launcher file
// that doesn't parse is no failure here: load_launcher_file logs it and gives defaults.
Result<Settings> load_settings(const SettingsPaths& paths) {
  const auto text = read_optional(paths.runtime_settings);
  if (!text) return std::unexpected(text.error());
  const auto document = TomlLines::parse(*text, paths.runtime_settings);
  if (!document) return std::unexpected(document.error());
  const auto launcher = SettingsPaths::load_launcher_file(paths.launcher_file);
  if (!launcher) return std::unexpected(launcher.error());

  Settings settings;
  settings.saves_folder = launcher->saves_folder.value_or(lossy_utf8(paths.default_saves.native()));
  // resolution_auto goes no further than this call: it settles an old-style scale and has no field
  // in the record.
  read_settings(document->table(), launcher->resolution_auto, settings);
  settings.ui_language = launcher->ui_language;
  settings.game_language = launcher->game_language;
  settings.game_language_chosen = launcher->game_language_chosen;
  settings.achievements_view = launcher->achievements_view;
  settings.seen_release_notes = launcher->seen_release_notes;
  settings.gpu = launcher->gpu;
  settings.minimize_while_playing = launcher->minimize_while_playing;
  settings.account = launcher->account;
  return settings;
}

Result<void> save_settings(const SettingsPaths& paths, const Settings& settings) {
  // Neither file is written while the launcher's cannot be kept.
  if (auto usable = paths.check_launcher_file(); !usable) return usable;
  const auto old_text = read_optional(paths.runtime_settings);
  if (!old_text) return std::unexpected(old_text.error());
  const auto text = runtime_file_text(*old_text, settings, paths.runtime_settings);
  if (!text) return std::unexpected(text.error());
  // The runtime settings file goes first because the new launcher file no longer holds
  // resolution_auto. In the other order, a failed write here would leave an old-style scale to be
  // read as "auto" next time, even where the player's file said false.
  if (auto written = write_atomically(paths.runtime_settings, *text); !written) return written;

  // Read again for the saves folder alone. A record that carries another savesFolder does not move
  // it; that is left to set_saves_folder.
  const auto old_file = SettingsPaths::load_launcher_file(paths.launcher_file);
  if (!old_file) return std::unexpected(old_file.error());
  LauncherFile file;
  file.ui_language = settings.ui_language;
  file.game_language = settings.game_language;
  file.game_language_chosen = settings.game_language_chosen;
  file.achievements_view = settings.achievements_view;
  file.seen_release_notes = settings.seen_release_notes;
  file.gpu = settings.gpu;
  file.saves_folder = old_file->saves_folder;
  file.minimize_while_playing = settings.minimize_while_playing;
  // Any other account is saved as absent, while apply_settings leaves the network_mode line as it
  // stands.
  if (settings.account == "local" || settings.account == "vastrel") file.account = settings.account;
  return SettingsPaths::save_launcher_file(paths.launcher_file, file);
}

// The folders the launcher hands the game, named in the runtime settings file
// where it exists. A name that is not UTF-8 cannot stand in the file as the
// same folder, so its key goes and the game asks to be started here.
Result<void> record_folders(const fs::path& file, const std::optional<fs::path>& saves,
                            const std::optional<fs::path>& cache, bool only_present) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is missing still counts as a
  // file to edit.
  if (!fs::exists(fs::symlink_status(file, ec))) return {};
  const auto text = read_optional(file);
  if (!text) return std::unexpected(text.error());
  auto document = TomlLines::parse(*text, file);
  if (!document) return std::unexpected(document.error());
  const auto literal = [](const fs::path& p) -> std::optional<std::string> {
    if (!common::is_utf8(p.native())) return std::nullopt;
    return toml_string(p.native());
  };
  // An empty optional leaves that key alone. `only_present` edits just the keys the file already
  // has, so a moved saves folder is not added to a file that never named one.
  for (const auto& [key, folder] : {std::pair{"user_data_root", &saves}, std::pair{"cache_root", &cache}}) {
    if (!*folder || (only_present && !document->table().contains(key))) continue;
    if (auto edited = set_or_remove(*document, key, literal(**folder)); !edited) return edited;
  }
  // Leaves the file untouched when the edits change nothing, as when a launch uses the same
  // folders as the last one.
  if (document->text() == *text) return {};
  return write_atomically(file, document->text());
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const GraphicsValues& graphics) {
  j = nlohmann::ordered_json::object();
  put_optional(j, "renderResolution", graphics.render_resolution);
}

// ordered_json keeps keys in insertion order, and settings_from_json counts its array positions in
// that same order. A new field needs the same place in both, and a higher field count there.
void to_json(nlohmann::ordered_json& j, const Settings& s) {
  j = nlohmann::ordered_json::object();
  put_optional(j, "gameFolder", s.game_folder);
  put_optional(j, "userName", s.user_name);
  j["fullscreen"] = s.fullscreen;
  j["graphics"] = s.graphics;
  j["uiLanguage"] = s.ui_language;
  put_optional(j, "gameLanguage", s.game_language);
  j["gameLanguageChosen"] = s.game_language_chosen;
  j["achievementsView"] = s.achievements_view;
  put_optional(j, "seenReleaseNotes", s.seen_release_notes);
  put_optional(j, "gpu", s.gpu);
  j["savesFolder"] = s.saves_folder;
  j["minimizeWhilePlaying"] = s.minimize_while_playing;
  put_optional(j, "account", s.account);
  j["overlayKey"] = s.overlay_key;
}

std::expected<GraphicsValues, std::string> graphics_from_json(const json& j) {
  const FieldReader reader(j, "struct GraphicsValues", 1);
  if (auto ok = reader.check(); !ok) return std::unexpected(ok.error());
  GraphicsValues graphics;
  Fields fields;
  fields.take(reader.optional_text(0, "renderResolution"), graphics.render_resolution);
  if (fields.error()) return std::unexpected(*fields.error());
  return graphics;
}

// Only fullscreen, uiLanguage and gameLanguageChosen must be present. Their positions are 2, 4 and
// 6, so the shortest array accepted has seven elements, and the fields after them take their
// fallbacks.
std::expected<Settings, std::string> settings_from_json(const json& j) {
  const FieldReader reader(j, "struct Settings", 14);
  if (auto ok = reader.check(); !ok) return std::unexpected(ok.error());
  Settings s;
  Fields fields;
  fields.take(reader.optional_text(0, "gameFolder"), s.game_folder);
  fields.take(reader.optional_text(1, "userName"), s.user_name);
  fields.take(reader.boolean(2, "fullscreen"), s.fullscreen);
  // A missing graphics field leaves the default. A null one is an error, since FieldReader::check
  // takes only an object or an array.
  if (const json* graphics = reader.get(3, "graphics"))
    fields.take(graphics_from_json(*graphics), s.graphics);
  fields.take(reader.text(4, "uiLanguage"), s.ui_language);
  fields.take(reader.optional_text(5, "gameLanguage"), s.game_language);
  fields.take(reader.boolean(6, "gameLanguageChosen"), s.game_language_chosen);
  fields.take(reader.text(7, "achievementsView", default_achievements_view()), s.achievements_view);
  fields.take(reader.optional_text(8, "seenReleaseNotes"), s.seen_release_notes);
  fields.take(reader.optional_text(9, "gpu"), s.gpu);
  fields.take(reader.text(10, "savesFolder", ""), s.saves_folder);
  fields.take(reader.boolean(11, "minimizeWhilePlaying", true), s.minimize_while_playing);
  fields.take(reader.optional_text(12, "account"), s.account);
  // The name is taken as sent; apply_settings passes it through overlay_key on saving, so "f5" is
  // accepted here and written as "F5".
  fields.take(reader.text(13, "overlayKey", default_overlay_key()), s.overlay_key);
  if (fields.error()) return std::unexpected(*fields.error());
  return s;
}

std::optional<std::string> launcher_file_problem(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
  }
  // The two lists must agree with the keys and kinds that launcher_file_from_toml reads. A key
  // checked only there would reset every setting without a message.
  for (const auto* key : {"resolution_auto", "game_language_chosen", "minimize_while_playing"})
    if (const toml::node* node = table.get(key); node && !node->is_boolean())
      return "line " + std::to_string(node->source().begin.line) + ": " + key + " takes true or false";
  for (const auto* key : {"ui_language", "game_language", "achievements_view", "seen_release_notes", "gpu",
                          "saves_folder", "account"})
    if (const toml::node* node = table.get(key); node && !node->is_string())
      return "line " + std::to_string(node->source().begin.line) + ": " + key + " takes text";
  return std::nullopt;
}

// One key of the wrong kind discards the values already read: a valid ui_language is lost when gpu
// is a number. Missing keys keep the defaults of LauncherFile, and unknown keys are ignored.
LauncherFile launcher_file_from_toml(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return {};
  }
  LauncherFile file;
  bool ok = true;
  const auto boolean = [&](const char* key, bool& into) {
    if (const toml::node* node = table.get(key)) {
      if (const auto* value = node->as_boolean())
        into = value->get();
      else
        ok = false;
    }
  };
  // `into` is generic because ui_language and achievements_view are plain strings while the other
  // texts are optional.
  const auto text_value = [&](const char* key, auto& into) {
    if (const toml::node* node = table.get(key)) {
      if (const auto* value = node->as_string())
        into = value->get();
      else
        ok = false;
    }
  };
  boolean("resolution_auto", file.resolution_auto);
  text_value("ui_language", file.ui_language);
  text_value("game_language", file.game_language);
  boolean("game_language_chosen", file.game_language_chosen);
  text_value("achievements_view", file.achievements_view);
  text_value("seen_release_notes", file.seen_release_notes);
  text_value("gpu", file.gpu);
  text_value("saves_folder", file.saves_folder);
  boolean("minimize_while_playing", file.minimize_while_playing);
  text_value("account", file.account);
  return ok ? file : LauncherFile{};
}

// resolution_auto is not written, so it reads as true after the next save. Absent texts get no
// line, and comments or unknown keys of the old file are not carried over.
std::string to_toml(const LauncherFile& file) {
  std::string out;
  const auto line = [&](std::string_view key, std::string_view literal) {
    out.append(key).append(" = ").append(literal).append("\n");
  };
  const auto text = [&](std::string_view key, const std::optional<std::string>& value) {
    if (value) line(key, toml_string(*value));
  };
  const auto boolean = [&](std::string_view key, bool value) { line(key, value ? "true" : "false"); };
  text("ui_language", file.ui_language);
  text("game_language", file.game_language);
  boolean("game_language_chosen", file.game_language_chosen);
  text("achievements_view", file.achievements_view);
  text("seen_release_notes", file.seen_release_notes);
  text("gpu", file.gpu);
  text("saves_folder", file.saves_folder);
  boolean("minimize_while_playing", file.minimize_while_playing);
  text("account", file.account);
  return out;
}

// Returns the listed spelling, not the caller's: "f10" gives "F10", while "F3" or an empty text
// gives "F1".
std::string overlay_key(std::optional<std::string_view> key) {
  if (key)
    for (std::string_view name : kOverlayKeys)
      if (ascii_iequal(*key, name)) return std::string(name);
  return default_overlay_key();
}

std::string default_overlay_key() { return "F1"; }
std::string default_achievements_view() { return "list"; }

std::expected<Settings, std::string> SettingsPaths::load() const { return load_settings(*this); }

std::expected<void, std::string> SettingsPaths::save(const Settings& settings) const {
  std::lock_guard lock(write_mutex());
  return save_settings(*this, settings);
}

// A launcher file that doesn't parse gives the default folder, as its saves_folder can't be relied
// on; only a failed read is an error.
std::expected<fs::path, std::string> SettingsPaths::saves_folder() const {
  const auto file = load_launcher_file(launcher_file);
  if (!file) return std::unexpected(file.error());
  if (file->saves_folder) return fs::path(*file->saves_folder);
  return default_saves;
}

std::expected<void, std::string> SettingsPaths::set_saves_folder(const fs::path& folder) const {
  std::lock_guard lock(write_mutex());
  if (auto usable = check_launcher_file(); !usable) return usable;
  auto file = load_launcher_file(launcher_file);
  if (!file) return std::unexpected(file.error());
  // Changes one field of the file as just read, so the other launcher settings survive the
  // rewrite.
  file->saves_folder = lossy_utf8(folder.native());
  if (auto saved = save_launcher_file(launcher_file, *file); !saved) return saved;
  // A game started without the launcher follows the move too; a runtime
  // settings file it cannot edit stays as it is (the next launch names it).
  (void)record_folders(runtime_settings, folder, std::nullopt, true);
  return {};
}

std::expected<void, std::string> SettingsPaths::record_game_folders(const fs::path& saves, const fs::path& cache) const {
  std::lock_guard lock(write_mutex());
  // Unlike set_saves_folder, this adds the two keys where the file lacks them.
  return record_folders(runtime_settings, saves, cache, false);
}

// Works by loading and saving the whole record: loading turns the scale into a resolution, and
// saving writes that and removes the old keys. With resolution_auto false, a scale of 2 becomes
// render_resolution "2560x1440". A second run finds no scale key and changes nothing.
std::expected<void, std::string> SettingsPaths::migrate_render_resolution() const {
  std::lock_guard lock(write_mutex());
  const auto text = read_optional(runtime_settings);
  if (!text) return std::unexpected(text.error());
  const auto document = TomlLines::parse(*text, runtime_settings);
  if (!document) return std::unexpected(document.error());
  const toml::table& table = document->table();
  if (table.contains("render_resolution") || !table.contains("draw_resolution_scale_x")) return {};
  const auto settings = load_settings(*this);
  if (!settings) return std::unexpected(settings.error());
  return save_settings(*this, *settings);
}

// A file that doesn't parse is logged and still gives a value, all defaults. Code that means to
// write the result back must call check_launcher_file first, or those defaults would replace the
// player's lines.
std::expected<LauncherFile, std::string> SettingsPaths::load_launcher_file(const fs::path& path) {
  const auto text = read_optional(path);
  if (!text) return std::unexpected(text.error());
  if (auto problem = settings::launcher_file_problem(*text))
    say_once(lossy_utf8(path.native()) + " " + *problem +
             "; every launcher setting is at its default until the file is mended");
  return launcher_file_from_toml(*text);
}

std::optional<std::string> SettingsPaths::launcher_file_problem() const {
  const auto text = read_optional(launcher_file);
  // A failed read gives no problem here; load_launcher_file returns it as an error.
  if (!text || text->empty()) return std::nullopt;
  // The qualified name is needed: inside this method the plain name finds the method itself, not
  // the function that takes text.
  auto problem = settings::launcher_file_problem(*text);
  if (!problem) return std::nullopt;
  return lossy_utf8(launcher_file.native()) + " " + *problem;
}

std::expected<void, std::string> SettingsPaths::check_launcher_file() const {
  if (auto problem = launcher_file_problem()) return std::unexpected(refused_launcher_file(*problem));
  return {};
}

// Replaces the whole file without looking at the old one; save_settings and set_saves_folder run
// check_launcher_file before they get here.
std::expected<void, std::string> SettingsPaths::save_launcher_file(const fs::path& path,
                                                                   const LauncherFile& file) {
  return write_atomically(path, to_toml(file));
}

}  // namespace tolva::settings
