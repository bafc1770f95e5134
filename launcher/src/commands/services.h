// What the command bodies read of the world besides the application handle:
// the environment (which places the launcher's data folder), the known
// game versions and the machine's system files. Tests and tools pass their own.
#pragma once

#include <filesystem>
#include <functional>

#include "versions/versions.h"
#include "settings/folders.h"

namespace tolva::commands {

struct Services {
  settings::Env env = settings::process_env();
  // A fresh registry on every call; none is cached.
  std::function<versions::Registry()> known_versions = [] { return versions::Registry::bundled(); };
  // Where the machine's /proc, /sys and /usr/share are.
  std::filesystem::path system_root = "/";
};

}  // namespace tolva::commands
