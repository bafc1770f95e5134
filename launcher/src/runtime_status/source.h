// Where a game program would come from: a finished runtime build made outside
// the launcher (a development build of the runtime) or the kit. Everything is
// read afresh on each call.
#pragma once

#include <filesystem>
#include <optional>

#include "settings/folders.h"

namespace tolva::runtime {

namespace fs = std::filesystem;

// The game program of a runtime folder or a runtime build folder.
inline constexpr const char* kProgram = "tolva";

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

// TOLVA_RUNTIME_BUILD when set (nothing else is tried), else the development
// tree's build folders above the launcher's program.
std::optional<fs::path> find_build(const std::optional<fs::path>& runtime_build_var,
                                   const std::optional<fs::path>& executable);

}  // namespace tolva::runtime
