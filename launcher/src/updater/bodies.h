// The launcher update commands.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply check_for_update(Request& r);
Reply install_update(Request& r);
Reply update_state(Request& r);
Reply finish_update(Request& r);
Reply end_update_check(Request& r);

}  // namespace tolva::commands
