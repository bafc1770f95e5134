// The downloadable content commands: what is installed and playable,
// installing a picked package, removing a pack and picking a package file.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

Reply dlc_state(Request& r);
Reply install_dlc(Request& r);
Reply remove_dlc(Request& r);
Reply pick_dlc_package(Request& r);

}  // namespace tolva::commands
