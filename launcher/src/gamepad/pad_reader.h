// The thread that reads the pads for the front end: it waits for pad events,
// turns them into navigation actions and sends them to the pages.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "gamepad/gamepad.h"
#include "shell/app.h"

namespace tolva::gamepad {

// A pad library as the reader uses it.
class PadSource {
 public:
  enum class Wait { event, timeout, ended };
  virtual ~PadSource() = default;
  // Waits at most `timeout` for the next event; the real library never ends.
  virtual Wait wait(std::chrono::milliseconds timeout, PadEvent& event) = 0;
};

using SourceOpener = std::function<std::expected<std::unique_ptr<PadSource>, std::string>()>;
using ErrorSink = std::function<void(std::string_view line)>;

// The longest wait for an event, and so for the reader to see it is stopped.
inline constexpr std::chrono::milliseconds kWait{50};

// SDL2's game controller API, reporting buttons by their position.
std::expected<std::unique_ptr<PadSource>, std::string> open_sdl();

// The reader's body: opens the source, then hands every event's pairs to
// `send` until the source ends or `stop` is requested. A source that cannot
// open is reported as "Controllers are not available: ..." and the reader ends.
void read_pads(const SourceOpener& open, const Target& target, const ErrorSink& error, std::stop_token stop = {});

// The launcher's window and pages: the game's running flag from the managed
// game process (none kept: never running), the focus of "main".
std::shared_ptr<const Target> shell_target(shell::App app);

// Whether libdbus finds a session bus without starting one: an address in
// the environment (empty included), or the user's socket "bus" in the
// runtime folder.
bool session_bus_findable(const char* address, const char* runtime_dir);

namespace pad_reader {

// To be called at the start of `main`, before any thread. SDL's start opens
// the session bus; with none to find, libdbus forks dbus-launch from the
// reader's thread to start one through X and holds the reader until it is
// up. Such buses outlive the launcher, and the child of a fork in a busy
// process can hang on a lock another thread held (sanitizer builds). Without
// a bus to find, the process and what it starts are told there is none.
void prepare();

// Starts the reader on the real pads and returns at once. The reader keeps
// one stick memory for the process, so only the first call starts it.
shell::Result<> start(shell::App app);

// The same on any target and source, for every call.
shell::Result<> start(std::shared_ptr<const Target> target, SourceOpener open, ErrorSink error);

// Stops every reader started so far and waits for its thread to end. Called
// before the process exits (and at its static destruction, for any other way
// out of main): a reader left running went on inside SDL while the process
// ended around it.
void stop();

}  // namespace pad_reader

}  // namespace tolva::gamepad
