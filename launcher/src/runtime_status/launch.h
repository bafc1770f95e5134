// Starting the game from the launcher.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "process/start.h"
#include "process/supervisor.h"
#include "runtime_status/operations.h"

namespace tolva::runtime::commands {

// "launch_game"
Answer launch_game(std::shared_ptr<const App> app, GameProcess& process, std::optional<std::string> join_code,
                   std::optional<bool> offline, const LaunchServices& services = {});

}  // namespace tolva::runtime::commands
