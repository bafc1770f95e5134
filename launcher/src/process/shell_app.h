// The launch path on the application shell's own handle.
#pragma once

#include <memory>

#include "process/events.h"
#include "shell/app.h"

namespace tolva::runtime {

std::shared_ptr<const App> shell_app(shell::App app);

// Whether the game the launcher started is still running.
bool game_running(const shell::App& app);

}  // namespace tolva::runtime
