// The settings commands.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply load_settings(Request& r);
Reply save_settings(Request& r);

}  // namespace tolva::commands
