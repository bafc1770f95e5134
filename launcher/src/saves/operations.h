// What the typed saves operations share: each takes its arguments as typed
// values and the launcher state it needs as parameters, and answers one JSON
// value or one JSON error value (a text, or a saves error object).
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/folder_lock.h"
#include "saves/saves.h"
#include "settings/folders.h"

namespace tolva::saves::commands {

using Answer = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;

inline std::unexpected<nlohmann::ordered_json> failure(const SavesError& error) {
  return std::unexpected(nlohmann::ordered_json(error));
}
inline std::unexpected<nlohmann::ordered_json> io_failure(std::string text) {
  return failure(SavesError::io(std::move(text)));
}

inline std::expected<fs::path, std::string> current_saves_folder(const App& app) {
  auto paths = settings::settings_paths(app.env);
  if (!paths) return std::unexpected(paths.error());
  return paths->saves_folder();
}

// The saves locks of the folders a command changes, held while it works, so
// that no game runs on them meanwhile, whichever process started it: a game
// start meanwhile is refused as one already running. A folder that does not
// exist has no game on it; one that no lock can be had for has none either
// (the game refuses to start there). Fails with `running` when one is busy.
inline std::expected<std::vector<common::HeldLock>, std::string> hold_saves_folders(
    std::initializer_list<fs::path> folders, std::string_view running) {
  std::vector<common::HeldLock> held;
  std::vector<fs::path> seen;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    bool twice = false;
    for (const auto& other : seen) twice = twice || fs::equivalent(other, folder, ec);
    if (twice) continue;
    seen.push_back(folder);
    auto lock = common::take_saves_lock(folder);
    if (lock) held.push_back(std::move(lock->lock));
    else if (lock.error().busy) return std::unexpected(std::string(running));
  }
  return held;
}

}  // namespace tolva::saves::commands
