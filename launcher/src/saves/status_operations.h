// The saves' status and what mends or keeps them: repair, reset, backups and
// restoring one.
#pragma once

#include <string>

#include "saves/operations.h"

namespace tolva::saves::commands {

// "get_save_status"
Answer get_save_status(const App& app);
// "repair_saves": the number of broken saves removed.
Answer repair_saves(const App& app, bool game_running);
// "reset_saves"
Answer reset_saves(const App& app, bool game_running);
// "create_save_backup": the new backup.
Answer create_save_backup(const App& app);
// "restore_save_backup"
Answer restore_save_backup(const App& app, bool game_running, const std::string& backup_id);

}  // namespace tolva::saves::commands
