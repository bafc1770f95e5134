// The runtime folder's status: where a game program would come from (a
// finished runtime build or the kit), whether one is installed, and whether
// it must be built or linked again. Everything is read afresh on each call.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "builder/error.h"
#include "runtime_status/install.h"
#include "settings/folders.h"
#include "versions/versions.h"

namespace tolva::runtime {

namespace fs = std::filesystem;

// What the runtime lookups read of the launcher: its environment (data
// folder, TOLVA_KIT, TOLVA_RUNTIME_BUILD, PATH), the shell's resource folder
// and its own program.
struct Locations {
  settings::Env env = settings::process_env();
  std::optional<fs::path> resources;
  std::optional<fs::path> executable;
  // The launcher's own environment and program.
  static Locations current(std::optional<fs::path> resources);
};

struct RuntimeSource {
  enum class Kind { none, build, kit };
  Kind kind = Kind::none;
  fs::path folder;  // the runtime build or kit folder
  bool operator==(const RuntimeSource&) const = default;
};
RuntimeSource runtime_source(const Locations& where);

// The game folder of the settings and its known version: "unsupportedGame"
// when none is set or it is not a known edition, "io" when the settings
// cannot be read.
using GameBuild = std::pair<std::string, versions::KnownVersion>;
std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env, const versions::Registry& registry);
std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env);

// Fails only when the runtime or work folder cannot be located.
std::expected<install::RuntimeStatus, std::string> runtime_status(const Locations& where,
                                                                  const versions::Registry& registry);
std::expected<install::RuntimeStatus, std::string> runtime_status(const Locations& where);

// Installed and nothing to update; any error gives false.
bool runtime_current(const Locations& where);

}  // namespace tolva::runtime
