// What the command bodies read of the world besides the application handle:
// the environment (which places the launcher's data folder) and the known
// game versions. Tests and tools pass their own.
#pragma once

#include <functional>

#include "versions/versions.h"
#include "settings/folders.h"

namespace tolva::commands {

struct Services {
  settings::Env env = settings::process_env();
  // A fresh registry on every call; none is cached.
  std::function<versions::Registry()> known_versions = [] { return versions::Registry::bundled(); };
};

}  // namespace tolva::commands
