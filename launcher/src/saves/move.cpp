/*
 * Moves save entries between folders so that a failure or a crash part way can be undone. A move
 * renames each entry or, failing that, copies and deletes it, and sets aside whatever had its name
 * in the destination. SavesMove remembers what moved in this process, while the record on disk
 * carries the same knowledge across a crash. The caller writes the record before start_move and
 * ends it after keep or undo; recover_move reads one that was left behind. Before a game start,
 * prepare uses the same steps to bring over the legacy folder.
 */
#include "saves/move.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/files.h"
#include "common/paths.h"
#include "saves/backups.h"
#include "settings/text.h"

namespace tolva::saves {
namespace {

// Fails when any part of the path is missing, which canonical relies on to find the deepest part
// that exists.
std::optional<fs::path> real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path result(resolved);
  // With a null buffer realpath allocates the text itself, so it is freed here once copied.
  std::free(resolved);
  return result;
}

// The path's names with empty and "." ones dropped (but a leading one kept).
std::vector<fs::path> names_of(const fs::path& path) {
  std::vector<fs::path> names;
  for (const auto& name : path) {
    // A trailing slash yields an empty last name, so "/a/b/" and "/a/./b" both give "/", "a", "b".
    if ((name.empty() || name == ".") && !names.empty()) continue;
    names.push_back(name);
  }
  return names;
}

// One folder holds the other, or they are the same.
bool nested(const fs::path& a, const fs::path& b) { return common::is_inside(a, b) || common::is_inside(b, a); }

// Follows links, so a dangling link counts as absent here but as present in exists_here.
bool exists_following(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

// No error means the entry moved. An error without `copied` means that the source is still whole,
// and one with it that the destination holds everything; SavesMove::move rolls back only the
// former itself.
struct MoveOutcome {
  std::error_code error;
  bool copied = false;  // the copy is whole at the destination; the source may be partly gone
};

MoveOutcome move_entry_steps(const fs::path& from, const fs::path& to, const Rename& rename) {
  if (!rename(from, to)) return {};
  std::error_code ec;
  // Asked before the copy, which would create `to`. An undo may copy back onto a source that is
  // only partly deleted, and a failed copy must not remove what is left there.
  const bool existed = fs::exists(fs::symlink_status(to, ec));
  if (auto failed = copy_entry(from, to)) {
    if (!existed) (void)remove_entry(to);
    return {failed};
  }
  (void)fs::symlink_status(from, ec);
  // Removing a missing path counts as success, so a source that can no longer be read is reported
  // here first.
  if (ec) return {ec, true};
  return {remove_entry(from), true};
}

std::string text_of(const fs::path& path) { return settings::lossy_utf8(path.native()); }

// The step of a move that failed, with both folders: the player sees which side refused.
SavesError move_failure(const fs::path& entry, const fs::path& to, const MoveOutcome& outcome) {
  const std::string name = text_of(entry.filename());
  // The two texts differ because after a whole copy only the source folder can have refused.
  if (outcome.copied)
    return SavesError::io("cannot remove " + text_of(entry) + " after copying it into " + text_of(to) + ": " +
                          outcome.error.message());
  return SavesError::io("cannot move " + name + " from " + text_of(entry.parent_path()) + " into " + text_of(to) +
                        ": " + outcome.error.message());
}

bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Every user of the record gets its path here, so writing, ending and recovering a move agree on
// the one file.
std::expected<fs::path, SavesError> move_record(const settings::Env& env) {
  auto data = settings::data_dir(env);
  if (!data) return std::unexpected(SavesError::io(data.error()));
  return *data / "saves-move";
}

// Where the destination's entry of that name waits while the move is undoable.
std::optional<fs::path> replaced_of(const fs::path& to, const fs::path& name) {
  std::error_code ec;
  fs::directory_iterator it(to, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().native();
    constexpr std::string_view kPrefix = ".tolva-replaced-";
    if (!file.starts_with(kPrefix)) continue;
    // The search starts after the prefix and so finds the dash behind the number, not one in the
    // name: ".tolva-replaced-0-dlc-packages.json" gives "dlc-packages.json".
    const auto dash = file.find('-', kPrefix.size());
    if (dash != std::string::npos && file.substr(dash + 1) == name.native()) return it->path();
  }
  return std::nullopt;
}

}  // namespace

// Must be on disk before the first entry moves, or a crash would leave nothing to undo it by. The
// fields are the source, the destination, then one bare name per entry, in the order recover_move
// reads them.
Result<void> record_move(const settings::Env& env, const fs::path& from, const fs::path& to,
                         const std::vector<fs::path>& entries) {
  auto record = move_record(env);
  if (!record) return std::unexpected(record.error());
  // Names separated by NUL, which no path holds.
  std::string text = from.native() + '\0' + to.native() + '\0';
  for (const auto& entry : entries) text += entry.filename().native() + '\0';
  if (auto written = common::write_atomically(*record, text, {.make_folders = true}); !written)
    return std::unexpected(SavesError::io(written.error().path, written.error().error));
  return {};
}

void end_move_record(const settings::Env& env) {
  // A missing record is no error, so this can be called whether or not one was written.
  if (auto record = move_record(env)) ::unlink(record->c_str());
}

// Decides by the settings: if they name the destination, only the replaced entries are left to
// delete, otherwise the entries go back. An error returns with the record still in place, so a
// later call can try again.
Result<void> recover_move(const App& app) {
  auto record = move_record(app.env);
  if (!record) return std::unexpected(record.error());
  std::ifstream in(*record, std::ios::binary);
  // No record that can be opened means no move to finish.
  if (!in) return {};
  std::vector<fs::path> fields;
  for (std::string field; std::getline(in, field, '\0');) fields.emplace_back(field);
  in.close();
  // Without both folders there is nothing to act on, so the record is dropped.
  if (fields.size() < 2) {
    end_move_record(app.env);
    return {};
  }
  const fs::path from = fields[0], to = fields[1];
  auto paths = settings::settings_paths(app.env);
  if (!paths) return std::unexpected(SavesError::io(paths.error()));
  auto current = paths->saves_folder();
  if (!current) return std::unexpected(SavesError::io(current.error()));
  // The settings name the new folder: the move is done but for the entries it replaced.
  const bool finished = saves::canonical(*current) == saves::canonical(to);
  // Fields 0 and 1 are the folders; the entry names start at 2.
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const fs::path& name = fields[i];
    const fs::path target = to / name, source = from / name;
    const auto replaced = replaced_of(to, name);
    if (finished) {
      if (replaced) (void)remove_entry(*replaced);
      continue;
    }
    // A whole source stays where it is; what reached the destination goes back only in its place.
    if (!exists_here(source) && exists_here(target)) {
      if (auto failed = move_entry(target, source, app.rename)) return std::unexpected(SavesError::io(target, failed));
    }
    // Only a free name gets its old entry back, so this comes after the moved entry has left it.
    if (replaced && !exists_here(target)) {
      if (auto failed = app.rename(*replaced, target)) return std::unexpected(SavesError::io(*replaced, failed));
    }
  }
  end_move_record(app.env);
  return {};
}

// Drops names from the end until the rest resolves, then puts them back. If only "/a" exists and
// links to "/x", "/a/b/c" sets aside "c" and then "b", and comes back as "/x/b/c". A path that
// never resolves is returned unchanged.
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
  // Without this the moved-from object's destructor would count as a `keep`; it now has no entries
  // and nothing left to do.
  other.done_ = true;
}

// Sets the destination's entry aside, moves the new one in, and notes both names for `keep` and
// `undo`.
std::expected<void, SavesError> SavesMove::move(const fs::path& entry) {
  const fs::path name = entry.filename();
  const fs::path target = to_ / name;
  std::optional<fs::path> replaced;
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  // A missing target is the usual case. With any other error it is unknown whether something would
  // be overwritten, so the move stops.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected(SavesError::io("cannot read " + text_of(target) + ": " + ec.message()));
  if (fs::exists(status)) {
    // Set aside in the same folder, so the rename can't cross file systems,
    // under a name no earlier, interrupted move left behind.
    for (int n = 0; !replaced || fs::exists(fs::symlink_status(*replaced, ec)); ++n)
      replaced = to_ / (".tolva-replaced-" + std::to_string(n) + "-" + name.native());
    fs::rename(target, *replaced, ec);
    if (ec)
      return std::unexpected(
          SavesError::io("cannot set aside " + text_of(target) + " to replace it: " + ec.message()));
  }
  const MoveOutcome outcome = move_entry_steps(entry, target, rename_);
  // Nothing of the entry is left at the target, so the replaced entry can take its name back at
  // once.
  if (outcome.error && !outcome.copied) {
    if (replaced) fs::rename(*replaced, target, ec);
    return std::unexpected(move_failure(entry, to_, outcome));
  }
  // Noted even when removing the source failed: the target then holds the only whole copy, and
  // `undo` must know to bring it back.
  moved_.push_back({name, std::move(replaced)});
  if (outcome.error) return std::unexpected(move_failure(entry, to_, outcome));
  return {};
}

bool SavesMove::keep() {
  if (done_) return true;
  // Set before the work, so whichever of `keep` and `undo` runs first settles the move and the
  // destructor does nothing more.
  done_ = true;
  bool removed = true;
  for (const auto& m : moved_)
    if (m.replaced && remove_entry(*m.replaced)) removed = false;
  return removed;
}

void SavesMove::undo() {
  if (done_) return;
  done_ = true;
  for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
    const fs::path target = to_ / it->name;
    // An entry that can't go back still holds the target name, so what it replaced stays aside and
    // the loop goes on with the rest.
    if (move_entry(target, from_ / it->name, rename_)) continue;
    std::error_code ec;
    if (it->replaced) fs::rename(*it->replaced, target, ec);
  }
  moved_.clear();
}

Result<SavesMove> start_move(const fs::path& from, const fs::path& to, bool replace, const Rename& rename) {
  SavesMove move(from, to, rename);
  const fs::path source = saves::canonical(from), destination = saves::canonical(to);
  // Tested before `nested`, which is also true of equal folders and would turn a harmless request
  // into an error.
  if (source == destination) return move;
  if (nested(source, destination))
    return std::unexpected(SavesError{SavesError::Kind::nested_folders, {}});
  // The whole list is taken before anything moves, so the folder isn't changed while it is being
  // read.
  const auto entries = save_entries(from);
  if (entries.empty()) return move;
  if (!replace && has_saves(to))
    return std::unexpected(SavesError{SavesError::Kind::destination_has_saves, settings::lossy_utf8(to.native())});

  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(SavesError::io("cannot create the folder " + text_of(to) + ": " + ec.message()));
  for (const auto& entry : entries) {
    if (auto moved = move.move(entry); !moved) {
      // Also brings back the failed entry if its copy was already whole.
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
  // `keep` leaves the list of moved entries as it is, so the count is still right here.
  return move->count();
}

Result<std::vector<BackupInfo>> backup_before_move(const App& app, const fs::path& from, const fs::path& to,
                                                   bool replace) {
  auto backups = backups_dir(app.env);
  if (!backups) return std::unexpected(backups.error());
  std::vector<BackupInfo> made;
  const fs::path source = saves::canonical(from), destination = saves::canonical(to);
  // These are the cases where start_move refuses or moves nothing. They give an empty list and no
  // error, leaving start_move to report the refusal.
  if (nested(source, destination) || !has_saves(from)) return made;
  const bool replacing = has_saves(to);
  if (replacing && !replace) return made;

  // The source is backed up first; if either backup fails the caller gets the error before any
  // entry has moved.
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
  if (auto usable = check_saves_folder(app.env, saves); !usable) return usable;
  // An interrupted restore may have left the content folder renamed aside, so it is put right
  // before the test for saves below.
  if (auto recovered = recover_restore(saves, app.rename); !recovered) return recovered;

  const fs::path legacy = legacy_folder(app.env);
  // Saves already in the new folder win: the legacy ones then stay where they are.
  if (has_saves(legacy) && !has_saves(saves)) {
    if (auto moved = move_saves(legacy, saves, false, app.rename); !moved) return std::unexpected(moved.error());
  }

  std::error_code ec;
  const fs::path legacy_cache = legacy / "cache";
  // The cache is not one of the save entries, so move_saves leaves it behind and it is moved on
  // its own.
  if (fs::is_directory(fs::status(legacy_cache, ec)) && !exists_following(cache)) {
    if (cache.has_parent_path()) {
      // Neither a rename nor a copy can be counted on to create the parent folder.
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
