// The online service's commands: sign-in, account, links, friends, the
// event channel and the room code handed to the running game.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "commands/request.h"
#include "settings/folders.h"
#include "shell/app.h"

namespace tolva {

// The generation of the online event channel; a channel lives while it equals
// the number it started with.
struct VastrelEvents {
  std::atomic<std::uint64_t> generation{0};

  // Adds one and wakes the tasks that wait out a back-off, so that a stale
  // one ends at once instead of holding a worker for up to a minute.
  std::uint64_t move_on();
  // Waits `d` on `clock`, or until the generation is no longer `mine`.
  void wait(shell::Clock& clock, shell::Clock::duration d, std::uint64_t mine);

 private:
  struct Waker {
    std::mutex mutex;
    std::condition_variable changed;
  };
  // Shared with the clock's wake-ups, which may come after the state is gone.
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
};

namespace commands {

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

}  // namespace commands

}  // namespace tolva
