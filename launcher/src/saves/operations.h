// What the typed saves operations share: each takes its arguments as typed
// values and the launcher state it needs as parameters, and answers one JSON
// value or one JSON error value (a text, or a saves error object).
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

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

}  // namespace tolva::saves::commands
