// The graphics card list command.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply list_gpus(Request& r);

}  // namespace tolva::commands
