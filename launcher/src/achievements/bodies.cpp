#include "achievements/bodies.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "achievements/achievements.h"
#include "dlc/dlc.h"
#include "game_folder/game_folder.h"
#include "process/start.h"
#include "runtime_status/bodies.h"

namespace tolva::commands {

Reply get_achievements(Request& r) {
  namespace fs = std::filesystem;
  const auto registry = r.services.known_versions();
  const settings::Env& env = r.services.env;
  const auto where = locations(r);

  achievements::Sources sources{
      .check_folder = [&](const fs::path& p) { return game_folder::check_folder(p, registry); },
      .runtime_dir = [&] { return runtime::runtime_dir(env); },
      .achievements_dir = [&] { return settings::achievements_dir(env); },
      .saves_folder = [&]() -> std::expected<fs::path, std::string> {
        auto paths = settings::settings_paths(env);
        if (!paths) return std::unexpected(paths.error());
        return paths->saves_folder();
      },
      .runtime_current = [&] { return runtime::runtime_current(where, registry); },
      .installed_packs =
          [](const fs::path& saves) {
            std::vector<achievements::PackAchievements> packs;
            for (auto& pack : dlc::installed_pack_achievements(saves))
              packs.push_back({.id = std::move(pack.id), .spa = std::move(pack.spa), .first = pack.first, .last = pack.last});
            return packs;
          },
  };
  auto state = achievements::get_achievements(sources, r.arg<std::optional<std::string>>("gameFolder"),
                                              r.arg<std::optional<std::string>>("gameLanguage"),
                                              r.arg<std::string>("uiLocale"));
  if (!state) return std::unexpected(nlohmann::ordered_json(state.error()));
  return nlohmann::ordered_json(*state);
}

}  // namespace tolva::commands
