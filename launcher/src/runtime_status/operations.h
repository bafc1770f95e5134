// What the typed runtime operations share: each takes its arguments as typed
// values and the launcher state it needs as parameters, and answers one JSON
// value or one JSON error value.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

namespace tolva::runtime::commands {

using Answer = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;

}  // namespace tolva::runtime::commands
