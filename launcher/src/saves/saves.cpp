/*
 * Reads a saves folder without changing the saves in it: which entries belong to the game, where
 * the content folder lies, which headers have lost their data, and which backups exist.
 * inspect_saves joins these into the one status the front end shows, and the to_json functions fix
 * its form. Most reads treat what can't be read as absent, so a status always comes back. The
 * checks and small file helpers that the moves and backups depend on are here too.
 */
#include "saves/saves.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <thread>

#include "host_env/command.h"
#include "host_env/host_env.h"
#include "saves/move.h"
#include "settings/text.h"

namespace tolva::saves {
namespace {

// One row ties a kind to its name in JSON and to the label at the end of a backup folder's name.
struct KindNames {
  BackupKind kind;
  std::string_view json;
  std::string_view label;
};
// json_name and folder_label use the enum's value as the index, so the rows must keep the order of
// BackupKind. A changed label would leave existing backups without a kind.
constexpr std::array<KindNames, 5> kKinds{{
    {BackupKind::manual, "manual", "manual"},
    {BackupKind::before_repair, "beforeRepair", "auto_before_repair"},
    {BackupKind::before_reset, "beforeReset", "auto_before_reset"},
    {BackupKind::before_move, "beforeMove", "auto_before_move"},
    {BackupKind::before_replace, "beforeReplace", "auto_before_replace"},
}};

// Both tables are indexed by SavesError::Kind and must follow its order: this one serves the JSON,
// the next the diagnostic text.
constexpr std::array<std::string_view, 4> kErrorKinds{"destinationHasSaves", "nestedFolders", "backupMissing",
                                                      "io"};
constexpr std::array<std::string_view, 4> kErrorNames{"DestinationHasSaves", "NestedFolders", "BackupMissing",
                                                      "Io"};

// Falls back to the root folder when neither variable is set, so the callers always have a path to
// work with.
fs::path home_folder(const settings::Env& env) {
  if (auto home = env("HOME")) return *home;
  if (auto profile = env("USERPROFILE")) return *profile;
  return "/";
}

// With `follow` a link stands for its target, without it for itself. Every failure gives nullopt,
// so missing and unreadable look the same to the callers.
std::optional<struct stat> stat_of(const fs::path& path, bool follow) {
  struct stat st {};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return st;
}

bool is_folder(const fs::path& path) {
  const auto st = stat_of(path, true);
  return st && S_ISDIR(st->st_mode);
}

// Calls `visit` for each entry of `folder` that can be listed; a folder that
// can't be opened has none, and a failing step ends the listing.
template <class Visit>
void for_each_entry(const fs::path& folder, Visit&& visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) visit(it->path());
}

// An unsigned decimal with at most one leading "+".
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  // from_chars takes no plus sign, so it is removed first; a second one then fails the parse.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that fit: "12x" and a number beyond 64 bits both give none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::error_code system_rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

SavesError SavesError::io(const fs::path& path, const std::error_code& ec) {
  return {Kind::io, settings::lossy_utf8(path.native()) + ": " + ec.message()};
}

void to_json(nlohmann::ordered_json& j, const SavesError& error) {
  j = nlohmann::ordered_json::object();
  j["kind"] = kErrorKinds[static_cast<std::size_t>(error.kind)];
  // Nested folders carry no detail, so the key is left out instead of being sent empty.
  if (error.kind != SavesError::Kind::nested_folders) j["detail"] = error.detail;
}

// Writes the kind and its quoted detail on one line: an io error with the detail a"b becomes
// Io("a\"b").
std::string diagnostic_text(const SavesError& error) {
  std::string text(kErrorNames[static_cast<std::size_t>(error.kind)]);
  if (error.kind == SavesError::Kind::nested_folders) return text;
  text += "(\"";
  for (const char c : error.detail) {
    // A plain char may be signed; without the cast, bytes from 0x80 up could compare as below 0x20
    // and be escaped. As it is, UTF-8 text passes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\u{";
      if (byte >= 0x10) text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
      text += '}';
    } else {
      text += c;
    }
  }
  return text + "\")";
}

std::string_view json_name(BackupKind kind) { return kKinds[static_cast<std::size_t>(kind)].json; }
std::string_view folder_label(BackupKind kind) { return kKinds[static_cast<std::size_t>(kind)].label; }
void to_json(nlohmann::ordered_json& j, BackupKind kind) { j = json_name(kind); }

void to_json(nlohmann::ordered_json& j, const BackupInfo& info) {
  j = nlohmann::ordered_json::object();
  j["id"] = info.id;
  // An unknown time or kind is sent as null, so the key is always there.
  j["createdMs"] = info.created_ms ? nlohmann::ordered_json(*info.created_ms) : nullptr;
  j["kind"] = info.kind ? nlohmann::ordered_json(json_name(*info.kind)) : nullptr;
  j["sizeBytes"] = info.size_bytes;
}

void to_json(nlohmann::ordered_json& j, const SaveStatus& s) {
  j = nlohmann::ordered_json::object();
  j["hasSaves"] = s.has_saves;
  j["checkpointCount"] = s.checkpoint_count;
  j["isCorrupted"] = s.is_corrupted;
  j["status"] = s.status;
  j["savePath"] = s.save_path;
  j["lastSavedMs"] = s.last_saved_ms ? nlohmann::ordered_json(*s.last_saved_ms) : nullptr;
  j["backups"] = s.backups;
}

fs::path default_folder(const settings::Env& env) { return settings::default_saves_folder(env); }
fs::path legacy_folder(const settings::Env& env) { return home_folder(env) / ".local/share/tolva"; }

// Prefers the folder under the profile, then the one directly in the saves folder. When neither
// exists it still names the profile one, so callers must expect a path that isn't there yet.
fs::path find_dunmere3_content_dir(const fs::path& saves) {
  const fs::path profile = saves / kProfileFolder / kTitleId;
  if (stat_of(profile, true)) return profile;
  const fs::path title = saves / kTitleId;
  if (stat_of(title, true)) return title;
  return profile;
}

fs::path header_dir(const fs::path& content) { return content / "Headers" / "00000001"; }
fs::path data_dir(const fs::path& content) { return content / "00000001"; }

// Compares whole names. Whatever this accepts is moved with the saves and makes has_saves true,
// even an achievements folder alone, so a new name here changes both.
bool is_game_entry(const fs::path& name) {
  static constexpr std::array<std::string_view, 6> kFixed{"0000000000000000", "achievements",  "dlc-packages.json",
                                                          "identity.toml",    "identity.toml.bad", "vastrel-join-request.txt"};
  const std::string& text = name.native();
  return text == kProfileFolder || text == kTitleId || std::ranges::find(kFixed, text) != kFixed.end();
}

std::vector<fs::path> save_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for_each_entry(folder, [&](const fs::path& entry) {
    if (is_game_entry(entry.filename())) entries.push_back(entry);
  });
  return entries;
}

bool has_saves(const fs::path& folder) { return !save_entries(folder).empty(); }

// Pairs each header with the data entry named like it without its extension: "slot.header" belongs
// to "slot". The header is orphaned when that entry is missing or is an empty folder.
std::vector<OrphanedHeader> orphaned_headers(const fs::path& headers, const fs::path& data) {
  std::vector<OrphanedHeader> orphans;
  for_each_entry(headers, [&](const fs::path& header) {
    const std::string stem = header.filename().stem().native();
    // A name that isn't UTF-8 is checked against the data folder as a whole.
    const fs::path save = settings::is_utf8(stem) ? data / stem : data;
    const auto st = stat_of(save, true);
    bool orphaned = !st;
    if (st && S_ISDIR(st->st_mode)) {
      std::error_code ec;
      fs::directory_iterator it(save, ec);
      orphaned = ec || it == fs::directory_iterator();
    }
    if (orphaned) orphans.push_back({header, save});
  });
  return orphans;
}

// Creates the folder as well, so even asking for the status can make an empty backups folder.
Result<fs::path> backups_dir(const settings::Env& env) {
  auto data = settings::data_dir(env);
  if (!data) return std::unexpected(SavesError::io(data.error()));
  fs::path folder = *data / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(SavesError::io(ec));
  return folder;
}

// Reads time and kind back from the folder name: "backup_1700000000_auto_before_move" gives
// 1700000000000 ms and before_move. A folder named otherwise is still listed, with its id and size
// only.
std::optional<BackupInfo> backup_info(const fs::path& backup) {
  const std::string name = backup.filename().native();
  if (name.empty() || !settings::is_utf8(name)) return std::nullopt;
  BackupInfo info{.id = name, .created_ms = {}, .kind = {}, .size_bytes = 0};
  constexpr std::string_view kPrefix = "backup_";
  if (std::string_view rest = name; rest.starts_with(kPrefix)) {
    rest.remove_prefix(kPrefix.size());
    // Splits at the first underscore, since the labels contain underscores themselves.
    if (const auto split = rest.find('_'); split != std::string_view::npos) {
      // Times too large to carry in milliseconds count as none.
      const auto seconds = parse_seconds(rest.substr(0, split));
      // The limit keeps the multiplication by 1000 from wrapping round, which would give a false
      // date and a wrong place in the list.
      if (seconds && *seconds <= std::numeric_limits<std::uint64_t>::max() / 1000) info.created_ms = *seconds * 1000;
      const std::string_view label = rest.substr(split + 1);
      for (const auto& k : kKinds)
        if (k.label == label) info.kind = k.kind;
    }
  }
  info.size_bytes = dir_size(backup);
  return info;
}

std::uint64_t dir_size(const fs::path& folder) {
  std::uint64_t total = 0;
  for_each_entry(folder, [&](const fs::path& entry) {
    // Links are not followed: each counts with its own size, and a link to a parent folder can't
    // make the recursion endless.
    const auto st = stat_of(entry, false);
    if (!st) return;
    total += S_ISDIR(st->st_mode) ? dir_size(entry) : static_cast<std::uint64_t>(st->st_size);
  });
  return total;
}

std::vector<BackupInfo> list_backups(const fs::path& backups) {
  std::vector<BackupInfo> list;
  for_each_entry(backups, [&](const fs::path& entry) {
    // A link to a folder is not listed as a backup, as the link itself is what is examined.
    const auto st = stat_of(entry, false);
    if (!st || !S_ISDIR(st->st_mode)) return;
    if (auto info = backup_info(entry)) list.push_back(std::move(*info));
  });
  std::stable_sort(list.begin(), list.end(), [](const BackupInfo& a, const BackupInfo& b) {
    // Backups without a time go last. This test also makes sure that both times exist before the
    // next line reads them.
    if (a.created_ms.has_value() != b.created_ms.has_value()) return a.created_ms.has_value();
    if (a.created_ms != b.created_ms) return *a.created_ms > *b.created_ms;
    // Equal times fall back to the name, so the order doesn't depend on how the folder was listed.
    return a.id > b.id;
  });
  return list;
}

SaveStatus inspect_saves(const settings::Env& env, const fs::path& saves) {
  const fs::path content = find_dunmere3_content_dir(saves);
  const fs::path headers = header_dir(content);
  const fs::path data = data_dir(content);
  SaveStatus s;

  std::optional<timespec> latest;
  for_each_entry(headers, [&](const fs::path& header) {
    const auto st = stat_of(header, true);
    // Only regular files count as saves here, and the newest of them gives the time of the last
    // save.
    if (!st || !S_ISREG(st->st_mode)) return;
    s.has_saves = true;
    const timespec t = st->st_mtim;
    if (!latest || t.tv_sec > latest->tv_sec || (t.tv_sec == latest->tv_sec && t.tv_nsec >= latest->tv_nsec))
      latest = t;
  });

  s.is_corrupted = !orphaned_headers(headers, data).empty();

  for_each_entry(data, [&](const fs::path& save) {
    if (!is_folder(save)) return;
    s.has_saves = true;
    for_each_entry(save, [&](const fs::path& checkpoint) {
      // Files of zero length don't count: a save folder with two filled files and an empty one
      // adds two.
      const auto st = stat_of(checkpoint, false);
      if (st && st->st_size != 0) ++s.checkpoint_count;
    });
  });

  // Corruption outranks the rest. A save whose files are all empty has has_saves set and yet the
  // status "empty".
  s.status = s.is_corrupted ? "corrupted" : (s.checkpoint_count > 0 && s.has_saves) ? "ok" : "empty";
  s.save_path = settings::lossy_utf8(content.native());
  // Times before 1970 are left out because the field is unsigned. 12 s and 345678901 ns become
  // 12345 ms.
  if (latest && latest->tv_sec >= 0)
    s.last_saved_ms = static_cast<std::uint64_t>(latest->tv_sec) * 1000 +
                      static_cast<std::uint64_t>(latest->tv_nsec) / 1'000'000;
  // Without a backups folder the list stays empty and the rest of the status still stands.
  if (auto backups = backups_dir(env)) s.backups = list_backups(*backups);
  return s;
}

std::expected<void, std::string> open_saves_folder_internal(const fs::path& saves) {
  const fs::path content = find_dunmere3_content_dir(saves);
  std::error_code ec;
  // The content folder may not exist before the first save, and the opener needs a folder to show.
  fs::create_directories(content, ec);
  os::Command command("xdg-open");
  host_env::use_host_env(command);
  command.arg(content.string()).stdin_to(os::Stdio::null);
  auto child = command.spawn();
  if (!child) return std::unexpected(child.error());
  // The file manager may stay open; a thread of its own reaps the opener.
  std::thread([child = std::move(*child)]() mutable { (void)child.wait(); }).detach();
  return {};
}

Result<void> check_saves_folder(const settings::Env& env, const fs::path& folder) {
  const std::string named = settings::lossy_utf8(folder.native());
  auto refuse = [&](const std::string& why) {
    return std::unexpected(SavesError::io(named + " cannot hold the saves: " + why));
  };
  // Links are resolved first, so a link to a refused folder is refused like the folder itself.
  const fs::path real = saves::canonical(folder);
  if (real == real.root_path()) return refuse("it is the root folder");
  for (const std::string_view system : {"/proc", "/sys", "/dev"}) {
    const fs::path top(system);
    // Compares name by name, not letter by letter: "/dev/shm" is refused, but "/devices" is not.
    auto [mismatch, rest] = std::ranges::mismatch(top, real);
    if (mismatch == top.end()) return refuse("it is a system folder (" + std::string(system) + ")");
  }
  if (real == saves::canonical(home_folder(env))) return refuse("it is the home folder itself; choose a folder in it");
  // A folder that doesn't exist yet passes; the callers create it later.
  if (const auto st = stat_of(folder, true); st && !S_ISDIR(st->st_mode)) return refuse("it is a file, not a folder");
  return {};
}

// A missing path is no error, and a link is removed without touching its target. Callers read an
// empty code as "nothing is left there".
std::error_code remove_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec;
}

}  // namespace tolva::saves
