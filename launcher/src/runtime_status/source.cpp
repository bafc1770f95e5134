/*
 * Finds the source of a game program by trying a finished runtime build first and the kit second.
 * The two environment variables steer this: a set TOLVA_RUNTIME_BUILD replaces the search for
 * development builds, and TOLVA_KIT alone skips that search. Without either, find_build climbs
 * from the launcher's program through its parent folders.
 */
#include "runtime_status/source.h"

#include <array>

#include "builder/files.h"
#include "builder/kit.h"

namespace tolva::runtime {
namespace {

std::optional<fs::path> env_path(const Locations& where, std::string_view name) {
  if (auto v = where.env(name)) return fs::path(*v);
  return std::nullopt;
}

std::optional<fs::path> own_program() {
  std::error_code ec;
  // On failure the launcher's program is unknown, and find_build then has no folder to climb from.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

// Relative to each folder above the launcher. The order is the preference: the first entry holding
// an acceptable program wins, so RelWithDebInfo comes before Release of the same platform. All
// platforms are tried, whatever the host is.
constexpr std::array<const char*, 8> kDevelopmentBuilds = {
    "runtime/out/build/mac-arm64-sdk-source/RelWithDebInfo",   "runtime/out/build/mac-arm64-sdk-source/Release",
    "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo", "runtime/out/build/linux-amd64-sdk-source/Release",
    "runtime/out/build/linux-arm64-sdk-source/RelWithDebInfo", "runtime/out/build/linux-arm64-sdk-source/Release",
    "runtime/out/build/win-amd64-sdk-source/RelWithDebInfo",   "runtime/out/build/win-amd64-sdk-source/Release",
};

bool holds_program(const fs::path& dir) {
  std::error_code ec;
  // Follows a symbolic link to its target, and an error counts as no program.
  return fs::is_regular_file(dir / kProgram, ec);
}

}  // namespace

Locations Locations::current(std::optional<fs::path> resources) {
  return {settings::process_env(), std::move(resources), own_program()};
}

RuntimeSource runtime_source(const Locations& where) {
  const auto build_var = env_path(where, "TOLVA_RUNTIME_BUILD");
  const auto kit_var = env_path(where, "TOLVA_KIT");
  // With TOLVA_KIT set and TOLVA_RUNTIME_BUILD unset, runtime builds are never considered.
  if (build_var || !kit_var)
    if (auto build = find_build(build_var, where.executable))
      return {RuntimeSource::Kind::build, *build};
  if (auto kit = builder::find_kit(builder::KitSearch{kit_var, where.resources, where.executable}))
    return {RuntimeSource::Kind::kit, *kit};
  return {};
}

std::optional<fs::path> find_build(const std::optional<fs::path>& runtime_build_var,
                                   const std::optional<fs::path>& executable) {
  // A set variable is final: a folder without the program gives no build, and runtime_source then
  // goes on to the kit, not to the development folders.
  if (runtime_build_var) return holds_program(*runtime_build_var) ? runtime_build_var : std::nullopt;
  if (!executable) return std::nullopt;
  // The nearest folder wins. For /a/b/launcher the bases are /a/b, then /a, then /.
  for (fs::path dir = executable->parent_path(); !dir.empty(); dir = dir.parent_path()) {
    for (const char* candidate : kDevelopmentBuilds) {
      // Another user could have planted a build in a folder above us.
      if (holds_program(dir / candidate) && builder::trusted_below(dir, candidate) &&
          builder::trusted(dir / candidate / kProgram))
        return dir / candidate;
    }
    // The root is its own parent, so without this the climb would never end. A relative path ends
    // in the loop condition instead, when its parent becomes empty.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace tolva::runtime
