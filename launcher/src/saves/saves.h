// The game's saves folder: where it is, the console layout inside it, what
// counts as a save, damaged saves, the backup list and the status the front
// end shows. Nothing here keeps state; every call reads the disk afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/folders.h"
#include "versions/versions.h"

namespace tolva::saves {

namespace fs = std::filesystem;

// The console's profile folder and the game's title folder inside it, named
// by the title id of the known-versions registry.
inline constexpr std::string_view kProfileFolder = "B13EBABEBABEBABE";
inline const std::string kTitleId = versions::title_folder();

using Clock = std::function<std::chrono::system_clock::time_point()>;
// Renames `from` to `to`; an empty error code on success.
using Rename = std::function<std::error_code(const fs::path& from, const fs::path& to)>;
std::error_code system_rename(const fs::path& from, const fs::path& to);

// What the operations need of the launcher: its environment (which leads to
// the data folder and the home folder), the time, and the file system's rename.
struct App {
  settings::Env env = settings::process_env();
  Clock now = [] { return std::chrono::system_clock::now(); };
  Rename rename = system_rename;
};

struct SavesError {
  enum class Kind { destination_has_saves, nested_folders, backup_missing, io };
  Kind kind;
  std::string detail;  // empty for nested_folders

  static SavesError io(std::string text) { return {Kind::io, std::move(text)}; }
  static SavesError io(const std::error_code& ec) { return {Kind::io, ec.message()}; }
  // "<path>: <message>"
  static SavesError io(const fs::path& path, const std::error_code& ec);

  bool operator==(const SavesError&) const = default;
};
// {"kind": "io", "detail": "..."}; no "detail" for nested folders.
void to_json(nlohmann::ordered_json& j, const SavesError& error);
// The form the game start shows: Io("message"), NestedFolders.
std::string diagnostic_text(const SavesError& error);

template <class T>
using Result = std::expected<T, SavesError>;

enum class BackupKind { manual, before_repair, before_reset, before_move, before_replace };
std::string_view json_name(BackupKind kind);
std::string_view folder_label(BackupKind kind);
void to_json(nlohmann::ordered_json& j, BackupKind kind);

struct BackupInfo {
  std::string id;                         // the backup folder's name
  std::optional<std::uint64_t> created_ms;
  std::optional<BackupKind> kind;
  std::uint64_t size_bytes = 0;

  bool operator==(const BackupInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const BackupInfo& info);

struct SaveStatus {
  bool has_saves = false;
  std::uint64_t checkpoint_count = 0;
  bool is_corrupted = false;
  std::string status;     // "corrupted", "ok" or "empty"
  std::string save_path;  // the content folder
  std::optional<std::uint64_t> last_saved_ms;
  std::vector<BackupInfo> backups;  // newest first
};
void to_json(nlohmann::ordered_json& j, const SaveStatus& status);

// "HOME" (else "USERPROFILE", else "/") joined with
// "Documents/Games Saves/Dunmere3-Tolva", and with ".local/share/tolva".
fs::path default_folder(const settings::Env& env);
fs::path legacy_folder(const settings::Env& env);

// The game's content folder in a saves folder: the profile layout, else a
// title folder standing directly in the saves folder, else the profile layout
// again (so a new folder gets it). The folder need not exist.
fs::path find_dunmere3_content_dir(const fs::path& saves);
fs::path header_dir(const fs::path& content);  // "Headers/00000001"
fs::path data_dir(const fs::path& content);    // "00000001"

// What the game and the launcher write directly in a saves folder: the
// console's profile folder, a bare title folder, installed content, the
// achievement files, the content registry, the device identity and a join
// request. Players point the saves folder at folders of their own, so nothing
// else there is ever counted, moved, replaced or deleted.
bool is_game_entry(const fs::path& name);

// The game's entries of `folder` (above), in listing order; an unreadable
// folder has none.
std::vector<fs::path> save_entries(const fs::path& folder);
bool has_saves(const fs::path& folder);

// A header whose save has no data folder, or an empty or unlistable one.
struct OrphanedHeader {
  fs::path header;
  fs::path data;
  bool operator==(const OrphanedHeader&) const = default;
};
std::vector<OrphanedHeader> orphaned_headers(const fs::path& headers, const fs::path& data);

// "<data folder>/backups", created if missing.
Result<fs::path> backups_dir(const settings::Env& env);

// None of these fails: what can't be read counts as empty.
std::optional<BackupInfo> backup_info(const fs::path& backup);
std::vector<BackupInfo> list_backups(const fs::path& backups);  // newest first, undated last
std::uint64_t dir_size(const fs::path& folder);
SaveStatus inspect_saves(const settings::Env& env, const fs::path& saves);

// Whether `folder` can be a saves folder: the root folder, the system's
// /proc, /sys and /dev (and anything inside them), the home folder itself and
// a file are refused with an `Io` error that names the folder.
Result<void> check_saves_folder(const settings::Env& env, const fs::path& folder);

// Creates the content folder if it can and shows it with "xdg-open", without
// waiting for it; fails only when that can't be started.
std::expected<void, std::string> open_saves_folder_internal(const fs::path& saves);

// Deletes `path`: a folder with everything in it, anything else as a file.
// A missing path is no error.
std::error_code remove_entry(const fs::path& path);

}  // namespace tolva::saves
