// The online service's commands: sign-in, account, links, friends, the
// event channel and the room code handed to the running game.
#pragma once

#include <string>

#include "commands/request.h"
#include "settings/folders.h"

namespace tolva::commands {

Reply vastrel_sign_in(Request& r);
Reply vastrel_request_code(Request& r);
Reply vastrel_verify(Request& r);
Reply vastrel_status(Request& r);
Reply vastrel_verify_email_code(Request& r);
Reply vastrel_verify_email(Request& r);
Reply vastrel_account(Request& r);
Reply vastrel_remove_device(Request& r);
Reply vastrel_email_code(Request& r);
Reply vastrel_change_email(Request& r);
Reply vastrel_export(Request& r);
Reply vastrel_delete_code(Request& r);
Reply vastrel_web_link(Request& r);
Reply vastrel_web_link_answer(Request& r);
Reply vastrel_delete(Request& r);
Reply vastrel_friends(Request& r);
Reply open_vastrel_site(Request& r);
Reply open_vastrel_blog(Request& r);
Reply open_vastrel_discord(Request& r);
Reply open_notice_link(Request& r);
Reply join_room(Request& r);
Reply vastrel_events_start(Request& r);
Reply vastrel_events_stop(Request& r);
Reply vastrel_server(Request& r);
Reply vastrel_server_set(Request& r);

// Hands a room code to the running game through "vastrel-join-request.txt"
// in the saves folder, written under a temporary name and moved into place.
Reply join_room(bool game_running, const settings::Env& env, const std::string& code);

}  // namespace tolva::commands
