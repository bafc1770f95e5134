#include "saves/move.h"

#include <cstdlib>

#include "common/paths.h"
#include "saves/backups.h"
#include "settings/text.h"

namespace tolva::saves {
namespace {

std::optional<fs::path> real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

// The path's names with empty and "." ones dropped (but a leading one kept).
std::vector<fs::path> names_of(const fs::path& path) {
  std::vector<fs::path> names;
  for (const auto& name : path) {
    if ((name.empty() || name == ".") && !names.empty()) continue;
    names.push_back(name);
  }
  return names;
}

// One folder holds the other, or they are the same.
bool nested(const fs::path& a, const fs::path& b) { return common::is_inside(a, b) || common::is_inside(b, a); }

bool exists_following(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

struct MoveOutcome {
  std::error_code error;
  bool copied = false;  // the copy is whole at the destination; the source may be partly gone
};

MoveOutcome move_entry_steps(const fs::path& from, const fs::path& to, const Rename& rename) {
  if (!rename(from, to)) return {};
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(to, ec));
  if (auto failed = copy_entry(from, to)) {
    if (!existed) (void)remove_entry(to);
    return {failed};
  }
  (void)fs::symlink_status(from, ec);
  if (ec) return {ec, true};
  return {remove_entry(from), true};
}

}  // namespace

fs::path canonical(const fs::path& path) {
  std::vector<fs::path> names = names_of(path);
  std::vector<fs::path> set_aside;
  for (;;) {
    fs::path current;
    for (const auto& name : names) current /= name;
    if (auto resolved = real_path(current)) {
      for (auto it = set_aside.rbegin(); it != set_aside.rend(); ++it) *resolved /= *it;
      return *resolved;
    }
    // The root, a ".." or a relative path run out of names: nothing to resolve.
    if (names.empty() || names.back() == ".." || names.back() == current.root_path()) return path;
    set_aside.push_back(names.back());
    names.pop_back();
  }
}

std::error_code move_entry(const fs::path& from, const fs::path& to, const Rename& rename) {
  return move_entry_steps(from, to, rename).error;
}

SavesMove::SavesMove(SavesMove&& other) noexcept
    : from_(std::move(other.from_)),
      to_(std::move(other.to_)),
      rename_(std::move(other.rename_)),
      moved_(std::move(other.moved_)),
      done_(other.done_) {
  other.moved_.clear();
  other.done_ = true;
}

std::expected<void, SavesError> SavesMove::move(const fs::path& entry) {
  const fs::path name = entry.filename();
  const fs::path target = to_ / name;
  std::optional<fs::path> replaced;
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(SavesError::io(target, ec));
  if (fs::exists(status)) {
    // Set aside in the same folder, so the rename can't cross file systems,
    // under a name no earlier, interrupted move left behind.
    for (int n = 0; !replaced || fs::exists(fs::symlink_status(*replaced, ec)); ++n)
      replaced = to_ / (".tolva-replaced-" + std::to_string(n) + "-" + name.native());
    fs::rename(target, *replaced, ec);
    if (ec) return std::unexpected(SavesError::io(target, ec));
  }
  const MoveOutcome outcome = move_entry_steps(entry, target, rename_);
  if (outcome.error && !outcome.copied) {
    if (replaced) fs::rename(*replaced, target, ec);
    return std::unexpected(SavesError::io(entry, outcome.error));
  }
  moved_.push_back({name, std::move(replaced)});
  if (outcome.error) return std::unexpected(SavesError::io(entry, outcome.error));
  return {};
}

void SavesMove::keep() {
  if (done_) return;
  done_ = true;
  for (const auto& m : moved_)
    if (m.replaced) (void)remove_entry(*m.replaced);
}

void SavesMove::undo() {
  if (done_) return;
  done_ = true;
  for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
    const fs::path target = to_ / it->name;
    if (move_entry(target, from_ / it->name, rename_)) continue;
    std::error_code ec;
    if (it->replaced) fs::rename(*it->replaced, target, ec);
  }
  moved_.clear();
}

Result<SavesMove> start_move(const fs::path& from, const fs::path& to, bool replace, const Rename& rename) {
  SavesMove move(from, to, rename);
  const fs::path source = saves::canonical(from), destination = saves::canonical(to);
  if (source == destination) return move;
  if (nested(source, destination))
    return std::unexpected(SavesError{SavesError::Kind::nested_folders, {}});
  const auto entries = save_entries(from);
  if (entries.empty()) return move;
  if (!replace && has_saves(to))
    return std::unexpected(SavesError{SavesError::Kind::destination_has_saves, settings::lossy_utf8(to.native())});

  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(SavesError::io(to, ec));
  for (const auto& entry : entries) {
    if (auto moved = move.move(entry); !moved) {
      move.undo();
      return std::unexpected(moved.error());
    }
  }
  return move;
}

Result<std::uint64_t> move_saves(const fs::path& from, const fs::path& to, bool replace, const Rename& rename) {
  auto move = start_move(from, to, replace, rename);
  if (!move) return std::unexpected(move.error());
  move->keep();
  return move->count();
}

Result<std::vector<BackupInfo>> backup_before_move(const App& app, const fs::path& from, const fs::path& to,
                                                   bool replace) {
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  std::vector<BackupInfo> made;
  const fs::path source = saves::canonical(from), destination = saves::canonical(to);
  if (nested(source, destination) || !has_saves(from)) return made;
  const bool replacing = has_saves(to);
  if (replacing && !replace) return made;

  auto before_move = create_backup(*backups, find_dunmere3_content_dir(from), BackupKind::before_move, app.now);
  if (!before_move) return std::unexpected(before_move.error());
  made.push_back(std::move(*before_move));
  if (replacing) {
    auto before_replace =
        create_backup(*backups, find_dunmere3_content_dir(to), BackupKind::before_replace, app.now);
    if (!before_replace) return std::unexpected(before_replace.error());
    made.push_back(std::move(*before_replace));
  }
  return made;
}

Result<void> prepare(const App& app, const fs::path& saves, const fs::path& cache) {
  if (auto recovered = recover_restore(saves, app.rename); !recovered) return recovered;

  const fs::path legacy = legacy_folder(app.env);
  if (has_saves(legacy) && !has_saves(saves)) {
    if (auto moved = move_saves(legacy, saves, false, app.rename); !moved) return std::unexpected(moved.error());
  }

  std::error_code ec;
  const fs::path legacy_cache = legacy / "cache";
  if (fs::is_directory(fs::status(legacy_cache, ec)) && !exists_following(cache)) {
    if (cache.has_parent_path()) {
      fs::create_directories(cache.parent_path(), ec);
      if (ec) return std::unexpected(SavesError::io(ec));
    }
    if (auto failed = move_entry(legacy_cache, cache, app.rename)) return std::unexpected(SavesError::io(failed));
  }

  for (const fs::path& folder : {saves, cache}) {
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(SavesError::io(folder, ec));
  }
  return {};
}

}  // namespace tolva::saves
