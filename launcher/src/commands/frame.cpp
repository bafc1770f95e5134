/*
 * Looks up a call's name in the command table, checks the arguments and passes the body's reply
 * back through the call. Dispatch chooses where this happens: run works inside the dispatcher's
 * call or inside a spawned task, while run_blocking is a task that sends just the body to the
 * blocking pool. Both go through check_arguments, then the test for a missing body, then answer.
 * The application has to be attached first, because without it dispatch rejects known commands.
 */
#include "commands/frame.h"

#include <asio/awaitable.hpp>

#include "shell/host.h"

namespace tolva::commands {
namespace {

using json = nlohmann::json;

// Reads the value by its declared type and drops it, keeping just the error. Bodies read it again
// through Request::arg, which dereferences without a test and so depends on this pass.
shell::Result<> check(ArgType type, std::string_view key, const shell::CommandCall& call) {
  auto take = [](auto&& read) -> shell::Result<> {
    if (!read) return shell::fail(read.error());
    return {};
  };
  switch (type) {
    case ArgType::text: return take(call.arg<std::string>(key));
    case ArgType::optional_text: return take(call.arg<std::optional<std::string>>(key));
    case ArgType::boolean: return take(call.arg<bool>(key));
    case ArgType::optional_boolean: return take(call.arg<std::optional<bool>>(key));
    case ArgType::texts: return take(call.arg<std::vector<std::string>>(key));
    case ArgType::json:
    case ArgType::settings: return take(call.arg<json>(key));
  }
  return {};
}

// A value that cannot be written as JSON fails the call with the writer's
// message.
void answer(shell::CommandCall& call, Reply reply) {
  if (!reply) return call.reject(reply.error());
  // The written text is thrown away. The dump method of nlohmann::json throws on a string that is
  // not valid UTF-8, and at this point that can still become a rejection.
  try {
    (void)reply->dump();
  } catch (const nlohmann::json::exception& e) {
    return call.reject(e.what());
  }
  call.resolve(*reply);
}

// Steps A to C of one command, all on the calling thread.
void run(const CommandRow& entry, const Services& services, const shell::App& app, shell::CommandCall& call) {
  try {
    auto settings = check_arguments(entry, call);
    if (!settings) return call.reject(settings.error());
    if (!entry.body) return call.reject(not_available_text(entry.name));
    Request request{app, call, services, std::move(*settings)};
    answer(call, entry.body(request));
  } catch (...) {
    call.reject(shell::exception_text(std::current_exception()));
  }
}

// The same, with the body on the blocking pool while the task waits for it.
asio::awaitable<void> run_blocking(const CommandRow& entry, std::shared_ptr<const Services> services,
                                   shell::App app, shell::CommandCall call) {
  shell::Result<std::optional<settings::Settings>> settings;
  try {
    settings = check_arguments(entry, call);
  } catch (...) {
    settings = shell::fail(shell::exception_text(std::current_exception()));
  }
  if (!settings) co_return call.reject(settings.error());
  if (!entry.body) co_return call.reject(not_available_text(entry.name));
  // The request refers to the call and the services, which live in this coroutine's own frame and
  // so stay valid while it is suspended. The table row is a reference too, so the table must
  // outlive the task.
  Request request{app, call, *services, std::move(*settings)};
  // Two layers come back: the outer error means the job gave no reply at all, the inner one is the
  // body's own error and goes through answer.
  auto done = co_await app.tasks().blocking([&] { return entry.body(request); });
  // A blocking job that ended without a result (it threw) is an operating-system kind of failure.
  if (!done && entry.text_errors) co_return call.reject(done.error());
  if (!done) co_return call.reject(json{{"kind", "io"}, {"detail", done.error()}});
  answer(call, std::move(*done));
}

}  // namespace

shell::Result<std::optional<settings::Settings>> check_arguments(const CommandRow& entry,
                                                                 const shell::CommandCall& call) {
  std::optional<settings::Settings> record;
  for (const auto& a : entry.arguments()) {
    if (auto ok = check(a.type, a.key, call); !ok) return shell::fail(ok.error());
    if (a.type == ArgType::settings) {
      auto read = settings::settings_from_json(call.args()[std::string(a.key)]);
      if (!read) return shell::fail(call.invalid_args(a.key, read.error()));
      record = std::move(*read);
    }
  }
  return record;
}

Frame::Frame(Services services, std::span<const CommandRow> table)
    : services_(std::make_shared<const Services>(std::move(services))), table_(table) {}

void Frame::attach(const shell::App& app) { core_ = app.core().self(); }

bool Frame::dispatch(shell::CommandCall& call) const {
  const CommandRow* entry = find_command(table_, call.name());
  if (!entry) return false;
  // The name is known here, so a launcher that is gone or was never attached still gets an answer
  // and true.
  auto core = core_.lock();
  if (!core) {
    call.reject("the launcher is not running");
    return true;
  }
  shell::App app(std::move(core));
  switch (entry->runs) {
    case Runs::immediate:
      run(*entry, *services_, app, call);
      break;
    case Runs::task:
      // The task takes over the call and shares the services, so neither depends on this Frame
      // still being there.
      app.tasks().spawn([entry, services = services_, app, call = std::move(call)]() mutable {
        run(*entry, *services, app, call);
      });
      break;
    case Runs::blocking:
      app.tasks().spawn(run_blocking(*entry, services_, app, std::move(call)));
      break;
  }
  return true;
}

}  // namespace tolva::commands
