// The compiler commands.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply get_compiler_status(Request& r);
Reply install_compiler(Request& r);

}  // namespace tolva::commands
