// Runs the launcher as it starts (its context, set-up and pads reader) in a
// real window on the test display, with its own empty home folders, and
// hands it to `drive` on a thread of its own; the window closes when `drive`
// returns, or after `limit` when it hangs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "shell/app.h"

namespace tolva::testing {

void run_launcher(const std::string& name, const std::function<void(const shell::App&)>& drive,
                  std::chrono::seconds limit = std::chrono::seconds(240));

}  // namespace tolva::testing
