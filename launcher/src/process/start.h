// Starting the game program: the runtime start that gathers a launch from the
// launcher's folders and settings, the play operation and its arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpus/gpus.h"
#include "process/events.h"
#include "process/supervisor.h"
#include "settings/folders.h"

namespace tolva::runtime {

// What a launch reads of the rest of the launcher and of the machine.
struct LaunchServices {
  settings::Env env = settings::process_env();
  std::function<std::expected<gpus::RuntimeGpuList, std::string>(const std::filesystem::path& runtime_dir)>
      list_gpus = [](const std::filesystem::path& dir) { return gpus::list_from_runtime(dir); };
  std::filesystem::path nvidia_icd{gpus::kNvidiaIcd};
  // The online service's address the launcher uses, handed to the game by play.
  std::optional<std::string> vastrel_base;
  // The registry's title id, handed to the game by play beside the address.
  std::optional<std::string> title_id;
};

using settings::runtime_dir;

// Returns once the game program has started. Everything is read again on
// every call.
std::expected<void, LaunchError> start_runtime(std::shared_ptr<const App> app, GameProcess& process,
                                               const std::vector<std::string>& extra_args,
                                               const LaunchServices& services = {});

// A join code is 8 to 16 ASCII letters, digits or "-", passed unchanged.
std::expected<std::vector<std::string>, LaunchError> launch_args(std::optional<std::string_view> join_code,
                                                                 bool offline);

// Starts the game and, when the player asked for it, minimizes "main".
std::expected<void, LaunchError> play(std::shared_ptr<const App> app, GameProcess& process,
                                      const std::vector<std::string>& args, const LaunchServices& services = {});

}  // namespace tolva::runtime
