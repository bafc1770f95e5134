// Commands whose bodies live in their own modules: the saves, the game start,
// the launcher update and the online service.
#include <optional>
#include <string>

#include "commands/bodies.h"
#include "commands/state.h"
#include "process/shell_app.h"
#include "process/start.h"
#include "saves/commands.h"

namespace tolva::commands {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kServerFixed = "only the development launcher chooses its Vastrel server";
// What the game program needs to prepare its shaders and close.
const std::vector<std::string> kShaderArguments = {"--kitobj046_only=true", "--fullscreen=false"};

saves::App saves_app(const Request& r) { return saves::App{.env = r.services.env}; }

bool game_running(const Request& r) { return r.app.state<runtime::GameProcess>()->running(); }

Reply launched(const std::expected<void, runtime::LaunchError>& started) {
  if (!started) return std::unexpected(ordered_json(started.error()));
  return nullptr;
}

}  // namespace

Reply launch_game(Request& r) {
  auto join_code = r.arg<std::optional<std::string>>("joinCode");
  auto offline = r.arg<std::optional<bool>>("offline");
  auto args = runtime::launch_args(join_code, offline.value_or(false));
  if (!args) return std::unexpected(ordered_json(args.error()));
  return launched(runtime::play(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(), *args,
                                runtime::LaunchServices{.env = r.services.env}));
}

Reply prepare_shaders(Request& r) {
  return launched(runtime::start_runtime(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(),
                                         kShaderArguments, runtime::LaunchServices{.env = r.services.env}));
}

Reply pick_saves_folder(Request& r) {
  return saves::commands::pick_saves_folder([&]() -> std::optional<std::filesystem::path> {
    auto answer = r.app.dialogs().pick_folder();
    if (!answer || !*answer) return std::nullopt;
    auto path = (*answer)->local_path();
    if (!path || !*path) return std::nullopt;
    return **path;
  });
}

Reply change_saves_folder(Request& r) {
  return saves::commands::change_saves_folder(saves_app(r), game_running(r), r.arg<std::string>("folder"),
                                              r.arg<bool>("replace"));
}

Reply get_save_status(Request& r) { return saves::commands::get_save_status(saves_app(r)); }
Reply repair_saves(Request& r) { return saves::commands::repair_saves(saves_app(r), game_running(r)); }
Reply reset_saves(Request& r) { return saves::commands::reset_saves(saves_app(r), game_running(r)); }
Reply create_save_backup(Request& r) { return saves::commands::create_save_backup(saves_app(r)); }
Reply restore_save_backup(Request& r) {
  return saves::commands::restore_save_backup(saves_app(r), game_running(r), r.arg<std::string>("backupId"));
}
Reply open_saves_folder(Request& r) { return saves::commands::open_saves_folder(saves_app(r)); }

Reply update_state(Request& r) {
  auto update = r.app.state<updater::UpdateState>()->get();
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply finish_update(Request& r) {
  auto update = updater::finish(r.app);
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply end_update_check(Request& r) { return updater::end_check(r.app); }

Reply vastrel_events_stop(Request& r) {
  r.app.state<VastrelEvents>()->generation.fetch_add(1);
  return nullptr;
}

Reply vastrel_server(Request& r) {
  return ordered_json{{"dev", false}, {"choice", "production"}, {"url", r.app.state<vastrel::Vastrel>()->base()}};
}

Reply vastrel_server_set(Request&) { return std::unexpected(ordered_json(kServerFixed)); }

}  // namespace tolva::commands
