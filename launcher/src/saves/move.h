// Moving the saves to another folder, and the migration from the legacy
// folder done before each game start.
#pragma once

#include <cstdint>
#include <vector>

#include "saves/saves.h"

namespace tolva::saves {

// The absolute path with links, "." and ".." resolved, for comparing folders;
// names below the deepest existing ancestor are appended as they are.
fs::path canonical(const fs::path& path);

// Renames, else (another file system, say) copies and deletes the source. A
// failed copy leaves the source whole and removes what it copied.
std::error_code move_entry(const fs::path& from, const fs::path& to, const Rename& rename = system_rename);

// The save entries of one folder moved into another, still undoable: the
// destination entries they replaced stay aside, hidden in the destination,
// until `keep`. Dropping it keeps the move.
class SavesMove {
 public:
  SavesMove(fs::path from, fs::path to, Rename rename)
      : from_(std::move(from)), to_(std::move(to)), rename_(std::move(rename)) {}
  SavesMove(SavesMove&& other) noexcept;
  SavesMove& operator=(SavesMove&&) = delete;
  ~SavesMove() { (void)keep(); }

  std::uint64_t count() const { return moved_.size(); }
  // Deletes the replaced destination entries; false when one stays, which
  // the move's record then finishes (`recover_move`).
  bool keep();
  // Moves every entry back and puts the replaced ones back in their place.
  void undo();

  // Moves one entry; on failure this entry is as it was before.
  std::expected<void, SavesError> move(const fs::path& entry);

 private:
  struct Moved {
    fs::path name;
    std::optional<fs::path> replaced;  // where the destination's entry of that name waits
  };
  fs::path from_, to_;
  Rename rename_;
  std::vector<Moved> moved_;
  bool done_ = false;
};

// Moves every save entry of `from` into `to`, replacing same-named entries
// there only when `replace` is set. Equal folders, or a source without saves,
// move nothing; nested folders are refused. On a failure every entry already
// moved goes back, so the source stays whole.
Result<SavesMove> start_move(const fs::path& from, const fs::path& to, bool replace,
                             const Rename& rename = system_rename);
Result<std::uint64_t> move_saves(const fs::path& from, const fs::path& to, bool replace,
                                 const Rename& rename = system_rename);

// Backs up the source's content folder ("beforeMove") and, when the
// destination holds saves that will be replaced, the destination's
// ("beforeReplace"): only when the move that follows would change anything.
Result<std::vector<BackupInfo>> backup_before_move(const App& app, const fs::path& from, const fs::path& to,
                                                   bool replace);

// The record of a move under way ("saves-move" in the data folder): both
// folders and the entries to move, so that a move cut short by a crash is
// undone, or finished when the settings already name the new folder.
Result<void> record_move(const settings::Env& env, const fs::path& from, const fs::path& to,
                         const std::vector<fs::path>& entries);
void end_move_record(const settings::Env& env);
// At the launcher's start and before a move: what a recorded move left.
Result<void> recover_move(const App& app);

// Before a game start: finishes an interrupted restore, moves the legacy
// folder's saves (when the saves folder has none) and its cache (when there is
// none yet), and creates the saves and cache folders.
Result<void> prepare(const App& app, const fs::path& saves, const fs::path& cache);

}  // namespace tolva::saves
