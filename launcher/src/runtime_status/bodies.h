// The runtime folder, game start, shader, build log and compiler commands.
#pragma once

#include "commands/request.h"
#include "runtime_status/status.h"

namespace tolva::commands {

Reply get_runtime_status(Request& r);
Reply install_runtime(Request& r);
Reply launch_game(Request& r);
Reply prepare_shaders(Request& r);
Reply shader_storage_bytes(Request& r);
Reply show_build_log(Request& r);
// The compiler is judged by what a build from the kit needs, when the runtime comes from one.
Reply get_compiler_status(Request& r);
Reply install_compiler(Request& r);

// Where the launcher that runs the request finds its runtime folder.
runtime::Locations locations(const Request& r);

}  // namespace tolva::commands
