/*
 * Turns the optional room code and offline flag into program arguments and plays with them; a
 * refused code returns its error before play is reached, and success answers JSON null.
 */
#include "runtime_status/launch.h"

namespace tolva::runtime::commands {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

Answer launch_game(std::shared_ptr<const App> app, GameProcess& process, std::optional<std::string> join_code,
                   std::optional<bool> offline, const LaunchServices& services) {
  auto args = launch_args(join_code, offline.value_or(false));
  if (!args) return std::unexpected(Json(args.error()));
  if (auto r = play(std::move(app), process, *args, services); !r) return std::unexpected(Json(r.error()));
  return Json(nullptr);
}

}  // namespace tolva::runtime::commands
