#include "settings/bodies.h"

#include "settings/folders.h"

namespace tolva::commands {

Reply load_settings(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return std::unexpected(paths.error());
  auto loaded = paths->load();
  if (!loaded) return std::unexpected(loaded.error());
  return nlohmann::ordered_json(*loaded);
}

Reply save_settings(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return std::unexpected(paths.error());
  if (auto saved = paths->save(*r.settings); !saved) return std::unexpected(saved.error());
  return nullptr;
}

}  // namespace tolva::commands
