// The saves folder: choosing it, moving the saves into another and opening it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "saves/operations.h"

namespace tolva::saves::commands {

// "pick_saves_folder": the folder the player chose, or null.
Answer pick_saves_folder(const std::function<std::optional<fs::path>()>& choose_folder);
// "change_saves_folder": moves the saves into `folder` and records it.
Answer change_saves_folder(const App& app, bool game_running, const std::string& folder, bool replace);
// "open_saves_folder"
Answer open_saves_folder(const App& app);

}  // namespace tolva::saves::commands
