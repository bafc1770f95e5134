// What the command bodies read of the world besides the application handle:
// the environment (which places the launcher's data folder), the known
// game versions, the machine's system files, the wall clock and the
// compiler the diagnostics name. Tests and tools pass their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "versions/versions.h"
#include "settings/folders.h"

namespace tolva::commands {

struct Services {
  settings::Env env = settings::process_env();
  // A fresh registry on every call; none is cached.
  std::function<versions::Registry()> known_versions = [] { return versions::Registry::bundled(); };
  // Where the machine's /proc, /sys and /usr/share are.
  std::filesystem::path system_root = "/";
  // The time the player sees in names and summaries.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  // The compiler a diagnostic file names; none set: the builder's, probed.
  std::function<std::optional<std::string>()> compiler_label{};
};

}  // namespace tolva::commands
