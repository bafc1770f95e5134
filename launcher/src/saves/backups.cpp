#include "saves/backups.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <mutex>

#include <string>

namespace tolva::saves {
namespace {

constexpr std::size_t kKeptBackups = 10;

bool exists_following(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

fs::path sibling(const fs::path& content, const char* extension) {
  fs::path p = content;
  return p.replace_extension(extension);
}

// Only the name of one backup folder directly inside the backups folder: no
// separator, no "." or ".." and no hidden name, no NUL that would cut the path
// short, and a real folder there rather than a link leading elsewhere.
bool is_backup_id(const fs::path& backups, const std::string& id) {
  if (id.empty() || id.starts_with('.') || id.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return false;
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(backups / id, ec));
}

void prune(const fs::path& backups) {
  const auto list = list_backups(backups);
  for (std::size_t i = kKeptBackups; i < list.size(); ++i) (void)remove_entry(backups / list[i].id);
}

Result<void> recover_content(const fs::path& content, const Rename& rename) {
  const fs::path staging = sibling(content, "restoring");
  const fs::path previous = sibling(content, "previous");
  // The restore stopped between its two renames: the saves it was replacing
  // are whole in the previous folder. An empty content folder beside it was
  // made since (opening the saves folder makes one), never restored.
  std::error_code ec;
  if (exists_here(previous) && (!exists_here(content) || fs::is_empty(content, ec))) {
    ::rmdir(content.c_str());
    if (auto failed = rename(previous, content)) return std::unexpected(SavesError::io(previous, failed));
  }
  (void)remove_entry(staging);
  (void)remove_entry(previous);
  return {};
}

}  // namespace

std::error_code copy_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto status = fs::symlink_status(from, ec);
  if (ec) return ec;
  if (!fs::is_directory(status)) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec;
  }
  fs::create_directories(to, ec);
  if (ec) return ec;
  fs::directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (auto failed = copy_entry(it->path(), to / it->path().filename())) return failed;
  }
  return ec;
}

Result<BackupInfo> create_backup(const fs::path& backups, const fs::path& content, BackupKind kind,
                                 const Clock& now) {
  using namespace std::chrono;
  const auto since_epoch = now().time_since_epoch();
  const bool before_epoch = since_epoch < system_clock::duration::zero();
  const auto seconds = before_epoch ? 0 : duration_cast<std::chrono::seconds>(since_epoch).count();
  const std::string name = "backup_" + std::to_string(seconds) + "_" + std::string(folder_label(kind));
  const fs::path target = backups / name;

  // The copy is made beside the backups folder and renamed in whole, so a
  // crash mid-copy leaves no partial folder to be offered for a restore.
  // What an interrupted backup left there goes first.
  static std::mutex staging_mutex;
  std::lock_guard lock(staging_mutex);
  const fs::path staging_root = sibling(backups, "partial");
  const fs::path staging = staging_root / name;
  std::error_code ec;
  fs::remove_all(staging_root, ec);
  fs::create_directories(backups, ec);
  if (!ec) fs::create_directories(staging_root, ec);
  if (!ec) {
    if (exists_following(content))
      ec = copy_entry(content, staging);
    else
      fs::create_directories(staging, ec);
  }
  // Two backups of one kind in one second share the name: the newer takes its place in one step.
  if (!ec && ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(),
                         exists_here(target) ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0)
    ec = std::error_code(errno, std::generic_category());
  (void)remove_entry(staging_root);
  if (ec) return std::unexpected(SavesError::io(ec));

  prune(backups);
  if (auto info = backup_info(target)) return *info;
  std::optional<std::uint64_t> created;
  if (!before_epoch) created = static_cast<std::uint64_t>(duration_cast<milliseconds>(since_epoch).count());
  return BackupInfo{.id = name, .created_ms = created, .kind = kind, .size_bytes = 0};
}

Result<BackupInfo> create_backup_internal(const App& app, const fs::path& saves) {
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  return create_backup(*backups, find_dunmere3_content_dir(saves), BackupKind::manual, app.now);
}

Result<std::uint64_t> repair_saves_internal(const App& app, const fs::path& saves) {
  const fs::path content = find_dunmere3_content_dir(saves);
  const auto orphans = orphaned_headers(header_dir(content), data_dir(content));
  if (orphans.empty()) return 0;
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  if (auto made = create_backup(*backups, content, BackupKind::before_repair, app.now); !made)
    return std::unexpected(made.error());

  std::uint64_t removed = 0;
  for (const auto& orphan : orphans) {
    // A header that is a folder is not a header file: it stays.
    const bool header_gone = ::unlink(orphan.header.c_str()) == 0;
    // A header whose name is not UTF-8 points at the data folder itself,
    // which holds every other save.
    const bool data_gone =
        orphan.data == data_dir(content) || !exists_following(orphan.data) || !remove_entry(orphan.data);
    if (header_gone && data_gone) ++removed;
  }
  return removed;
}

Result<void> reset_saves_internal(const App& app, const fs::path& saves) {
  const fs::path content = find_dunmere3_content_dir(saves);
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  if (auto made = create_backup(*backups, content, BackupKind::before_reset, app.now); !made)
    return std::unexpected(made.error());

  // Each folder aside in one rename, the headers first: without them no save
  // is left to the game or here. A failed rename puts back what went aside.
  // The folders aside are then only garbage, removed now or, after a crash,
  // by the next reset.
  std::vector<std::pair<fs::path, fs::path>> aside;
  for (const fs::path& folder : {content / "Headers", data_dir(content)}) {
    const fs::path hidden = content / ("." + folder.filename().string() + ".resetting");
    (void)remove_entry(hidden);
    if (!exists_following(folder)) continue;
    if (::rename(folder.c_str(), hidden.c_str()) != 0) {
      const std::error_code ec(errno, std::generic_category());
      for (auto it = aside.rbegin(); it != aside.rend(); ++it) ::rename(it->second.c_str(), it->first.c_str());
      return std::unexpected(SavesError::io(folder, ec));
    }
    aside.emplace_back(folder, hidden);
  }
  for (const auto& [folder, hidden] : aside) (void)remove_entry(hidden);

  // Both are made again; the first failure is the answer.
  std::optional<SavesError> failure;
  for (const fs::path& folder : {header_dir(content), data_dir(content)}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec && !failure) failure = SavesError::io(folder, ec);
  }
  if (failure) return std::unexpected(*failure);
  return {};
}

Result<void> recover_restore(const fs::path& saves, const Rename& rename) {
  for (const fs::path& content : {saves / kProfileFolder / kTitleId, saves / kTitleId}) {
    if (auto recovered = recover_content(content, rename); !recovered) return recovered;
  }
  return {};
}

Result<void> restore_backup_internal(const App& app, const fs::path& saves, const std::string& backup_id) {
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  if (!is_backup_id(*backups, backup_id))
    return std::unexpected(SavesError{SavesError::Kind::backup_missing, backup_id});

  if (auto recovered = recover_restore(saves, app.rename); !recovered) return recovered;
  const fs::path content = find_dunmere3_content_dir(saves);
  const fs::path staging = sibling(content, "restoring");
  const fs::path previous = sibling(content, "previous");

  if (auto ec = copy_entry(*backups / backup_id, staging)) {
    (void)remove_entry(staging);
    return std::unexpected(SavesError::io(ec));
  }
  if (exists_following(content)) {
    if (auto ec = app.rename(content, previous)) return std::unexpected(SavesError::io(ec));
  }
  if (auto ec = app.rename(staging, content)) {
    (void)app.rename(previous, content);
    return std::unexpected(SavesError::io(ec));
  }
  (void)remove_entry(previous);
  return {};
}

}  // namespace tolva::saves
