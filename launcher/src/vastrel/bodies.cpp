/*
 * Adapts the pages' requests to the online operations. The account commands take the shared client
 * and their arguments from the Request, call the operation of the same name in `online`, and let
 * `from` pass on its JSON record or error. The link commands work alike through `opener` and
 * `opened`. `join_room` instead leaves a file for the running game. The two events commands steer
 * a background task through the counter in VastrelEvents: advancing it retires the task that holds
 * the older number.
 */
#include "vastrel/bodies.h"

#include <stdexcept>

#include "common/files.h"
#include "process/start.h"
#include "process/supervisor.h"
#include "vastrel/account_operations.h"
#include "vastrel/event_generation.h"
#include "vastrel/events.h"
#include "vastrel/links.h"
#include "vastrel/sign_in_operations.h"
#include "vastrel/vastrel.h"

namespace tolva::commands {
namespace {

using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;
namespace online = vastrel::commands;

constexpr std::string_view kServerFixed = "only the development launcher chooses its Vastrel server";

// Throws instead of returning null, so callers can dereference the result at once. `name` serves
// only the message, as in "the launcher has no Vastrel state".
template <class T>
std::shared_ptr<T> need(const Request& r, const char* name) {
  auto state = r.app.state<T>();
  if (!state) throw std::runtime_error(std::string("the launcher has no ") + name + " state");
  return state;
}

// The pointer from `need` is released when this returns, so the reference relies on the app
// keeping its Vastrel state while the reference is in use.
vastrel::Vastrel& client(const Request& r) { return *need<vastrel::Vastrel>(r, "Vastrel"); }
vastrel::Player player(const Request& r) { return vastrel::Player::of(r.services.env, r.services.system_root); }

std::string text(const Request& r, std::string_view key) { return r.arg<std::string>(key); }
std::optional<std::string> maybe(const Request& r, std::string_view key) {
  return r.arg<std::optional<std::string>>(key);
}

// The operation's error is already JSON and passes through unchanged; both sides are moved out of
// the by-value parameter.
Reply from(vastrel::commands::Answer a) {
  if (!a) return std::unexpected(std::move(a.error()));
  return std::move(*a);
}

// Captures its own copy of the app handle, so the returned function does not refer back to the
// request.
vastrel::Open opener(const Request& r) {
  return [app = r.app](const std::string& url) -> std::expected<void, std::string> {
    auto done = app.opener().open(url);
    if (!done) return std::unexpected(done.error());
    return {};
  };
}

// Success has no record to give and becomes JSON null; an error text becomes a JSON string.
Reply opened(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(ordered_json(done.error()));
  return nullptr;
}

}  // namespace

// Checks run from the code itself to the game to the folder, and the first failure is answered as
// a LaunchError, so nothing is written unless all of them pass.
Reply join_room(bool game_running, const settings::Env& env, const std::string& code) {
  auto fail = [](const runtime::LaunchError& e) { return std::unexpected(ordered_json(e)); };
  // Only the verdict of `launch_args` matters here; the arguments it builds are dropped. Coming
  // first, it reports a bad code even when no game is running.
  if (auto checked = runtime::launch_args(code, false); !checked) return fail(checked.error());
  if (!game_running) return fail(runtime::LaunchError::start_failed("the game is not running"));
  auto paths = settings::settings_paths(env);
  if (!paths) return fail(runtime::LaunchError::saves_unavailable(paths.error()));
  auto saves = paths->saves_folder();
  if (!saves) return fail(runtime::LaunchError::saves_unavailable(saves.error()));
  auto written = common::write_atomically(*saves / runtime::kJoinRequestFile, code);
  if (!written) return fail(runtime::LaunchError::start_failed(written.error().error.message()));
  return nullptr;
}

Reply vastrel_sign_in(Request& r) { return from(online::vastrel_sign_in(client(r), player(r), text(r, "gamertag"))); }

Reply vastrel_request_code(Request& r) {
  return from(online::vastrel_request_code(client(r), player(r), text(r, "purpose"), text(r, "email"),
                                           maybe(r, "gamertag"), text(r, "language")));
}

Reply vastrel_verify(Request& r) {
  return from(online::vastrel_verify(client(r), player(r), r.services.known_versions().upper_title_id(), text(r, "purpose"), text(r, "email"),
                                     maybe(r, "code"), maybe(r, "gamertag"), maybe(r, "language")));
}

Reply vastrel_status(Request& r) { return from(online::vastrel_status(client(r), maybe(r, "titleId"))); }

Reply vastrel_verify_email_code(Request& r) {
  return from(online::vastrel_verify_email_code(client(r), player(r), text(r, "language")));
}

Reply vastrel_verify_email(Request& r) {
  return from(online::vastrel_verify_email(client(r), player(r), text(r, "code")));
}

Reply vastrel_account(Request& r) { return from(online::vastrel_account(client(r), player(r))); }

Reply vastrel_remove_device(Request& r) {
  return from(online::vastrel_remove_device(client(r), player(r), text(r, "publicKey")));
}

Reply vastrel_email_code(Request& r) {
  return from(online::vastrel_email_code(client(r), player(r), text(r, "email"), text(r, "language")));
}

Reply vastrel_change_email(Request& r) {
  return from(online::vastrel_change_email(client(r), player(r), text(r, "email"), text(r, "code")));
}

Reply vastrel_export(Request& r) {
  // Three results are kept apart: an error text, no path when the player cancelled, and a path.
  // The lambda borrows `r`, so it must not be kept beyond this command.
  auto choose = [&]() -> std::expected<std::optional<fs::path>, std::string> {
    auto answer = r.app.dialogs().save_file(
        {.filters = {{"JSON", {"json"}}}, .file_name = "vastrel-account.json", .start_dir = {}, .title = {}});
    if (!answer) return std::unexpected(answer.error());
    if (!*answer) return std::nullopt;
    auto path = (*answer)->local_path();
    if (!path) return std::unexpected(path.error());
    // The player did choose something here, but it has no local path, so this is an error and not
    // a cancellation.
    if (!*path) return std::unexpected("not a local path: " + (*answer)->text());
    return **path;
  };
  return from(online::vastrel_export(client(r), player(r), choose));
}

Reply vastrel_delete_code(Request& r) {
  return from(online::vastrel_delete_code(client(r), player(r), text(r, "language")));
}

Reply vastrel_delete(Request& r) { return from(online::vastrel_delete(client(r), player(r), maybe(r, "code"))); }

Reply vastrel_web_link(Request& r) {
  return from(online::vastrel_web_link(client(r), player(r), text(r, "code"), text(r, "language")));
}

Reply vastrel_web_link_answer(Request& r) {
  return from(online::vastrel_web_link_answer(client(r), player(r), text(r, "code"), r.arg<bool>("allow")));
}

Reply vastrel_friends(Request& r) {
  return from(online::vastrel_friends(client(r), player(r), text(r, "path"), r.arg<nlohmann::json>("body")));
}

Reply open_vastrel_site(Request& r) { return opened(vastrel::open_vastrel_site(opener(r))); }
Reply open_vastrel_blog(Request& r) { return opened(vastrel::open_vastrel_blog(opener(r), text(r, "language"))); }
Reply open_vastrel_discord(Request& r) { return opened(vastrel::open_vastrel_discord(opener(r))); }
Reply open_notice_link(Request& r) { return opened(vastrel::open_notice_link(opener(r), text(r, "url"))); }

Reply join_room(Request& r) {
  return join_room(need<runtime::GameProcess>(r, "GameProcess")->running(), r.services.env, text(r, "code"));
}

Reply vastrel_events_start(Request& r) {
  // Both states are fetched before the counter moves, so a missing one throws without ending a
  // channel that is already running.
  auto events = need<VastrelEvents>(r, "VastrelEvents");
  auto vastrel = need<vastrel::Vastrel>(r, "Vastrel");
  // Retires any earlier task and claims the new number in one step. With the counter at 4, this
  // start gets 5 and the task holding 4 is stale; a further start makes it 6 and ends this one.
  const auto mine = events->move_on();
  // Everything is captured by value because the task outlives the request; `mutable` lets `who` be
  // moved into the channel.
  r.app.tasks().spawn([app = r.app, events, vastrel, mine, who = player(r)]() mutable {
    // The callbacks refer to the closure's own captures, which hold as long as `run_event_task`
    // runs inside it.
    vastrel::EventChannel channel{
        .vastrel = *vastrel,
        .player = std::move(who),
        .current = [&] { return events->generation.load() == mine; },
        .emit = [&](std::string_view name, const ordered_json& payload) { (void)app.emit(name, payload); },
        .sleep = [&](std::chrono::steady_clock::duration d) { events->wait(app.tasks().clock(), d, mine); },
        .log = vastrel::log_info};
    vastrel::run_event_task(channel);
  });
  return nullptr;
}

Reply vastrel_events_stop(Request& r) {
  // No task is started for the new number, so a running one finds itself stale and ends on its
  // own; this does not wait for that. With no task running, only the counter changes.
  r.app.state<VastrelEvents>()->move_on();
  return nullptr;
}

// `dev` and `choice` are constants here; only the address is read from the client.
Reply vastrel_server(Request& r) {
  return ordered_json{{"dev", false}, {"choice", "production"}, {"url", r.app.state<vastrel::Vastrel>()->base()}};
}

Reply vastrel_server_set(Request&) { return std::unexpected(ordered_json(kServerFixed)); }

}  // namespace tolva::commands
