// Backups of the game's content folder, and the operations that change the
// saves in place: repair, reset and restore. Each of these but the restore
// backs the content folder up first and changes nothing when that fails.
#pragma once

#include "saves/saves.h"

namespace tolva::saves {

// Copies a file (through a link, with its permission bits) or a folder with
// everything in it; the first failure stops it.
std::error_code copy_entry(const fs::path& from, const fs::path& to);

// Copies `content` into "backup_<seconds>_<label>" in `backups` (an empty
// backup when `content` is missing), then keeps only the ten newest backups.
// A failed copy leaves no backup folder behind.
Result<BackupInfo> create_backup(const fs::path& backups, const fs::path& content, BackupKind kind,
                                 const Clock& now);

Result<BackupInfo> create_backup_internal(const App& app, const fs::path& saves);
// Removes the orphaned headers and their data paths; the number removed.
Result<std::uint64_t> repair_saves_internal(const App& app, const fs::path& saves);
// Leaves an empty header folder and data folder.
Result<void> reset_saves_internal(const App& app, const fs::path& saves);
// Puts the backup named `backup_id` in place of the content folder: it is
// copied beside the content folder ("<content>.restoring"), the content folder
// is renamed aside ("<content>.previous"), and the copy renamed into place.
Result<void> restore_backup_internal(const App& app, const fs::path& saves, const std::string& backup_id);

// Finishes what an interrupted restore left in a saves folder (either layout):
// puts the previous content folder back when the copy never took its place,
// and removes the staging copy and a replaced previous folder.
Result<void> recover_restore(const fs::path& saves, const Rename& rename);

}  // namespace tolva::saves
