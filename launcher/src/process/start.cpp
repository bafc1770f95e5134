/*
 * Gathers what one launch needs and hands it to the supervisor. play adds the service arguments,
 * calls start_runtime and then minimizes the launcher window if the settings ask for it.
 * start_runtime resolves the folders, settings, saves and graphics device in turn and returns the
 * first failure that stops the launch. launch_args checks a join code and turns it and the offline
 * choice into arguments.
 */
#include "process/start.h"

#include <algorithm>

#include "saves/move.h"
#include "settings/settings.h"

namespace tolva::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kJoinCodeMin = 8;
constexpr std::size_t kJoinCodeMax = 16;

// Explicit ranges keep the test independent of the locale, and bytes outside ASCII fail it.
bool join_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::unexpected<LaunchError> start_failed(std::string text) {
  return std::unexpected(LaunchError::start_failed(std::move(text)));
}

}  // namespace

std::expected<void, LaunchError> start_runtime(std::shared_ptr<const App> app, GameProcess& process,
                                               const std::vector<std::string>& extra_args,
                                               const LaunchServices& services) {
  auto runtime = runtime_dir(services.env);
  if (!runtime) return start_failed(runtime.error());
  auto cache = settings::cache_dir(services.env);
  if (!cache) return start_failed(cache.error());
  auto paths = settings::settings_paths(services.env);
  if (!paths) return start_failed(paths.error());
  // The game reads the runtime settings file in its current form.
  if (auto migrated = paths->migrate_render_resolution(); !migrated) return start_failed(migrated.error());
  auto settings = paths->load();
  if (!settings) return start_failed(settings.error());

  auto saves_folder = paths->saves_folder();
  if (!saves_folder) return std::unexpected(LaunchError::saves_unavailable(saves_folder.error()));
  if (auto prepared = saves::prepare(saves::App{.env = services.env}, *saves_folder, *cache); !prepared)
    return std::unexpected(LaunchError::saves_unavailable(saves::diagnostic_text(prepared.error())));
  // For a start from the game's desktop entry; the launch itself never needs it.
  (void)paths->record_game_folders(*saves_folder, *cache);

  const std::optional<std::string>& chosen = settings->gpu;
  // Empty means that no device was chosen or that the listing failed, which launch_choice can tell
  // apart from a listing that found no devices.
  std::optional<gpus::RuntimeGpuList> listed;
  if (chosen && !chosen->empty()) {
    // A listing that fails leaves the choice unchecked.
    if (auto l = services.list_gpus(*runtime)) listed = *std::move(l);
  }
  const bool nvidia = gpus::nvidia_driver_installed(services.nvidia_icd);
  std::optional<std::span<const gpus::Gpu>> devices;
  // The span points into the vector held by listed, which therefore has to stay alive and
  // unchanged until the choice is made.
  if (listed) devices = std::span<const gpus::Gpu>(listed->devices);
  const auto choice = gpus::launch_choice(chosen, devices, nvidia);
  // This only informs the pages; the launch goes on with whatever launch_choice returned.
  if (choice.missing) send(*app, "gpu-missing", nullptr);

  LaunchPaths launch{.runtime_dir = *runtime, .saves_folder = *saves_folder, .cache_dir = *cache, .game_folder = {}};
  if (settings->game_folder) launch.game_folder = fs::path(*settings->game_folder);
  return process.launch_with(std::make_shared<AppEvents>(std::move(app)), launch, choice, extra_args);
}

std::expected<std::vector<std::string>, LaunchError> launch_args(std::optional<std::string_view> join_code,
                                                                 bool offline) {
  std::vector<std::string> args;
  if (join_code) {
    const auto& code = *join_code;
    // Length is checked first, then each character: "ABCD-1234" has 9 and gives
    // "--vastrel_join_code=ABCD-1234", while "ABC-123" has 7 and is refused.
    if (code.size() < kJoinCodeMin || code.size() > kJoinCodeMax || !std::ranges::all_of(code, join_code_char))
      return start_failed("not a room code: " + std::string(code));
    args.push_back("--vastrel_join_code=" + std::string(code));
  }
  if (offline) args.emplace_back("--network_mode=system_link");
  return args;
}

std::expected<void, LaunchError> play(std::shared_ptr<const App> app, GameProcess& process,
                                      const std::vector<std::string>& args, const LaunchServices& services) {
  std::vector<std::string> game_args = args;
  if (services.vastrel_base) game_args.push_back("--vastrel_api_url=" + *services.vastrel_base);
  if (services.title_id) game_args.push_back("--vastrel_title_id=" + *services.title_id);
  // The pointer is copied, not moved, because the window is looked up through it below. A failed
  // start returns before any window is touched.
  if (auto started = start_runtime(app, process, game_args, services); !started) return started;
  // Settings that cannot be read now only cost the minimizing.
  auto paths = settings::settings_paths(services.env);
  if (!paths) return {};
  auto settings = paths->load();
  if (!settings || !settings->minimize_while_playing) return {};
  // The game has started by now, so an exception from the window calls must not make the launch
  // look failed.
  try {
    auto main = app->window("main");
    if (!main) return {};
    // Minimizing has to come before the running() check. The watcher clears that flag before it
    // reports the exit, so a game still seen as running has its exit report, which restores the
    // window, ahead of it.
    main->minimize();
    // A game that already ended found the window not yet minimized: bring it
    // back here. Window requests run in order, so otherwise the end does.
    if (!process.running()) {
      main->unminimize();
      main->set_focus();
    }
  } catch (...) {
  }
  return {};
}

}  // namespace tolva::runtime
