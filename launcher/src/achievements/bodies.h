// The achievements page's command.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply get_achievements(Request& r);

}  // namespace tolva::commands
