// The runtime folder's status: whether a game program is installed, where a
// new one would come from, and whether it must be copied, built or linked
// again. Everything is read afresh on each call.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime_status/source.h"
#include "versions/versions.h"

namespace tolva::runtime {

// The record the front end gets from "get_runtime_status" and "install_runtime".
struct RuntimeStatus {
  bool installed = false;
  bool build_found = false;
  bool update_available = false;
  std::string path;                        // the game program in the runtime folder
  std::string source = "none";             // "build", "kit" or "none"
  std::optional<std::string> update_kind;  // kit only: "link" or "build"
  bool operator==(const RuntimeStatus&) const = default;
};
void to_json(nlohmann::ordered_json& j, const RuntimeStatus& s);

// A regular file, not a symbolic link to one.
bool installed(const fs::path& runtime);

// The status of the runtime folder, with a runtime build as its source or
// none. Never fails: an unreadable entry counts as absent.
RuntimeStatus status(const fs::path& runtime, const std::optional<fs::path>& build);

// Fails only when the runtime or work folder cannot be located.
std::expected<RuntimeStatus, std::string> runtime_status(const Locations& where, const versions::Registry& registry);
std::expected<RuntimeStatus, std::string> runtime_status(const Locations& where);

// Installed and nothing to update against that registry; any error gives false.
bool runtime_current(const Locations& where, const versions::Registry& registry);

}  // namespace tolva::runtime
