// The machine facts command.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply get_system_info(Request& r);

}  // namespace tolva::commands
