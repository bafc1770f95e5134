// The game the settings name: its folder and its known version.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "builder/error.h"
#include "settings/folders.h"
#include "versions/versions.h"

namespace tolva::runtime {

// The game folder of the settings and its known version: "unsupportedGame"
// when none is set or it is not a known edition, "io" when the settings
// cannot be read.
using GameBuild = std::pair<std::string, versions::KnownVersion>;
std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env, const versions::Registry& registry);
std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env);

}  // namespace tolva::runtime
