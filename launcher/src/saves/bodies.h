// The saves commands.
#pragma once

#include "commands/request.h"

namespace tolva::commands {

// Each handler takes the whole Request and answers one Reply; the ones that need arguments read
// them from it by name.
Reply pick_saves_folder(Request& r);
Reply change_saves_folder(Request& r);
Reply get_save_status(Request& r);
Reply repair_saves(Request& r);
Reply reset_saves(Request& r);
Reply create_save_backup(Request& r);
Reply restore_save_backup(Request& r);
Reply open_saves_folder(Request& r);

}  // namespace tolva::commands
