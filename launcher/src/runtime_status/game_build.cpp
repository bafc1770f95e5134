/*
 * Finds the game that the saved settings name and pairs its folder with its entry in the version
 * registry. Settings that cannot be located or loaded give an io error, and everything after that
 * gives unsupportedGame.
 */
#include "runtime_status/game_build.h"

#include "game_folder/game_folder.h"
#include "settings/settings.h"

namespace tolva::runtime {

std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env, const versions::Registry& registry) {
  using builder::BuildError;
  auto paths = settings::settings_paths(env);
  if (!paths) return std::unexpected(BuildError::io(paths.error()));
  auto loaded = paths->load();
  if (!loaded) return std::unexpected(BuildError::io(loaded.error()));
  // Shared by three outcomes: no folder set, a folder that fails the check, and a version id the
  // registry lacks.
  const auto unsupported = std::unexpected(BuildError::of(BuildError::Kind::unsupportedGame));
  if (!loaded->game_folder) return unsupported;
  auto check = game_folder::check_folder(*loaded->game_folder, registry);
  if (check.status != game_folder::FolderStatus::ok) return unsupported;
  for (const auto& v : registry.versions)
    if (v.id == check.version_id) return GameBuild{check.folder, v};
  return unsupported;
}

std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env) {
  return game_build(env, versions::Registry::bundled());
}

}  // namespace tolva::runtime
