/*
 * Turns process results into the JSON events that the front end receives and emits them through
 * the application. Failures on the way are swallowed, because the game's supervision must not
 * depend on a window being there. When the game ends, a minimized main window is also brought
 * back.
 */
#include "process/events.h"

#include "settings/text.h"

namespace tolva::runtime {
namespace {

constexpr std::string_view kind_name(LaunchError::Kind kind) {
  switch (kind) {
    case LaunchError::Kind::runtime_missing: return "runtimeMissing";
    case LaunchError::Kind::already_running: return "alreadyRunning";
    case LaunchError::Kind::saves_unavailable: return "savesUnavailable";
    case LaunchError::Kind::start_failed: return "startFailed";
  }
  // Reached only by a value outside the enumerators, which is then reported as a failed start.
  return "startFailed";
}

// Each request on its own: one that fails does not stop the next.
template <class F>
void quietly(F&& request) {
  try {
    request();
  } catch (...) {
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const OutputLine& line) {
  j = {{"stream", line.stream}, {"line", line.line}};
}

void to_json(nlohmann::ordered_json& j, const ExitInfo& info) {
  j = nlohmann::ordered_json::object();
  // The key is written even without an exit code, as null.
  j["code"] = info.code ? nlohmann::ordered_json(*info.code) : nlohmann::ordered_json(nullptr);
  j["success"] = info.success;
}

void to_json(nlohmann::ordered_json& j, const LaunchError& error) {
  // "detail" is added for two kinds only; for the others the key is absent.
  j = {{"kind", kind_name(error.kind)}};
  if (error.kind == LaunchError::Kind::saves_unavailable || error.kind == LaunchError::Kind::start_failed)
    j["detail"] = settings::lossy_utf8(error.detail);
}

void send(const App& app, std::string_view name, const nlohmann::ordered_json& payload) {
  // The game and the supervisor carry on without the front end.
  quietly([&] { (void)app.emit(name, payload); });
}

void AppEvents::exit(const ExitInfo& info) {
  // Sent before the window is touched, so trouble with the window cannot hold it back.
  send(*app_, "game-exit", info);
  std::unique_ptr<Window> main;
  bool minimized = false;
  quietly([&] {
    main = app_->window("main");
    if (main) minimized = main->is_minimized().value_or(false);
  });
  // `minimized` can be true only if the window was found, so `main` is not null below.
  if (!minimized) return;
  quietly([&] { main->unminimize(); });
  quietly([&] { main->set_focus(); });
}

void AppEvents::output(OutputLine line) { send(*app_, "game-output", line); }

// The event has no data, so its payload is null.
void AppEvents::restart() { send(*app_, "game-restart", nullptr); }

}  // namespace tolva::runtime
