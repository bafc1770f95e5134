// The online commands' pieces that the command tests reach directly.
#pragma once

#include <string>

#include "commands/table.h"
#include "settings/folders.h"

namespace tolva::commands {

// Hands a room code to the running game through "vastrel-join-request.txt"
// in the saves folder, written under a temporary name and moved into place.
Reply join_room(bool game_running, const settings::Env& env, const std::string& code);

}  // namespace tolva::commands
