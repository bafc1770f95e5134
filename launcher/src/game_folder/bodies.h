// The game folder and disc image commands.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply pick_game_folder(Request& r);
Reply pick_game_image(Request& r);
Reply check_game_folder(Request& r);

}  // namespace tolva::commands
