#include "settings/bodies.h"

#include "settings/folders.h"

namespace tolva::commands {

Reply load_settings(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return std::unexpected(paths.error());
  auto loaded = paths->load();
  if (!loaded) return std::unexpected(loaded.error());
  auto answer = nlohmann::ordered_json(*loaded);
  // A launcher file broken by hand reads as the defaults; the page says where it breaks.
  if (auto problem = paths->launcher_file_problem()) answer["launcherFileProblem"] = *problem;
  return answer;
}

Reply save_settings(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return std::unexpected(paths.error());
  if (auto saved = paths->save(*r.settings); !saved) return std::unexpected(saved.error());
  return nullptr;
}

}  // namespace tolva::commands
