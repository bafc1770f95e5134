// What the typed online operations share: their answer, the record or the
// VastrelError, and the player's typed texts without the spaces around them.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/text.h"
#include "vastrel/vastrel.h"

namespace tolva::vastrel::commands {

using Answer = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;
using Opt = std::optional<std::string>;

inline std::unexpected<nlohmann::ordered_json> failed(const VastrelError& e) {
  return std::unexpected(nlohmann::ordered_json(e));
}

inline std::string trimmed(const std::string& text) { return std::string(settings::trim_space(text)); }

}  // namespace tolva::vastrel::commands
