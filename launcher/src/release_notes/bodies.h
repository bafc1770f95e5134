// The release notes command.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply get_release_notes(Request& r);

}  // namespace tolva::commands
