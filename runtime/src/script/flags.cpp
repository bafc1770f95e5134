// The script hooks' options, registered in this order by this file's static
// initialisation.
#include <string>

#include "rex/cvar.h"
#include "script/script.h"

REX_DEFINE_FLAG(bool, script_trace, false, "Tolva/Debug",
                "Log the first call of every UnrealScript function (slow, for reverse engineering)");
// The default already names a function, so turning on script_trace alone logs every
// HandleMenuSelection call with its parameters. Setting this option replaces that name, so repeat
// it in the list to keep it.
REX_DEFINE_FLAG(std::string, script_trace_args, "HandleMenuSelection", "Tolva/Debug",
                "With script_trace: comma-separated script functions whose every call is logged "
                "with its parameters");
REX_DEFINE_FLAG(std::string, script_dump_classes, "", "Tolva/Debug",
                "Comma-separated script classes whose functions and properties are logged once loaded");
// Works only on the classes that script_dump_classes names; on its own it lists nothing.
REX_DEFINE_FLAG(bool, script_dump_code, false, "Tolva/Debug",
                "With script_dump_classes: also log a rough listing of each function's bytecode");
// On by default, so a session with idle test players has to turn it off on the host, which is the
// side that does the removing.
REX_DEFINE_FLAG(bool, online_idle_kick, true, "Tolva/Online",
                "A matchmade match's host removes players who do nothing for its MaxIdleTime, itself "
                "included (off, for tests with idle test players: nobody is removed for idling)");
REX_DEFINE_FLAG(bool, kitobj059, true, "Tolva/Online",
                "When an online match's host leaves, the game's own host migration carries the match "
                "on with another player as its host (off: the match ends for everyone, as on Xbox "
                "Live without migration)");
REX_DEFINE_FLAG(std::string, vastrel_join_code, "", "Tolva/Online",
                "A room code to join once the main menu is up: the launcher passes it when the player "
                "joins a friend's room or accepts an invitation with the game closed");
// The default has to be one of the allowed values. A new party type needs adding to the allowed
// list and to the help text, which spells out the same four names.
REX_DEFINE_FLAG(std::string, startup_party, "joinable", "Network",
                "With network_mode = \"online\", the party the game starts with: the type the player "
                "last chose in the party options (joinable, invite_only, system_link or local). "
                "Joinable and Invite only host a room on Vastrel; when Vastrel does not answer the "
                "game starts in Local, and this is left as it was",
                .allowed({"joinable", "invite_only", "system_link", "local"}));
