// The bodies of the front end's saves commands. Each takes its arguments as
// typed values and the launcher state it needs as parameters, and answers one
// JSON value or one JSON error value (a text, or a saves error object).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "saves/saves.h"

namespace tolva::saves::commands {

using Answer = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;

// "pick_saves_folder": the folder the player chose, or null.
Answer pick_saves_folder(const std::function<std::optional<fs::path>()>& choose_folder);
// "change_saves_folder": moves the saves into `folder` and records it.
Answer change_saves_folder(const App& app, bool game_running, const std::string& folder, bool replace);
// "open_saves_folder"
Answer open_saves_folder(const App& app);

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
