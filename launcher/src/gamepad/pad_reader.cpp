/*
 * Runs pad readers on threads of their own and joins them when they are stopped. Each thread opens
 * a source, waits for events in short turns and passes the pairs to a target, with one stick
 * memory for all its pads. A process-wide list holds the threads and the stop source they share,
 * so a stop call reaches the readers started so far. prepare belongs before the first start, since
 * it changes the environment.
 */
#include "gamepad/pad_reader.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "process/supervisor.h"
#include "shell/thread.h"

namespace tolva::gamepad {
namespace {

constexpr std::size_t kStack = 256 * 1024;

class ShellTarget final : public Target {
 public:
  explicit ShellTarget(shell::App app) : app_(std::move(app)) {}

  bool game_running() const override {
    auto process = app_.state<runtime::GameProcess>();
    return process && process->running();
  }
  bool main_focused() const override {
    auto window = app_.window("main");
    if (!window) return false;
    auto focused = window->is_focused();
    return focused && *focused;
  }
  void emit(const nlohmann::ordered_json& payload) const override { (void)app_.emit(kEvent, payload); }

 private:
  shell::App app_;
};

void to_stderr(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  std::fflush(stderr);
}

// The readers of the process, each to be stopped and joined before it ends.
class Readers {
 public:
  ~Readers() { stop(); }

  shell::Result<> start(std::function<void(std::stop_token)> body) {
    // Held over the launch as well, so a stop at the same time either comes first or finds the new
    // thread in the list.
    std::lock_guard lock(mutex_);
    auto thread = shell::start_thread("pad-reader", kStack, [body = std::move(body), token = stop_.get_token()] {
      body(token);
    });
    if (!thread) return shell::fail(thread.error());
    threads_.push_back(std::move(*thread));
    return {};
  }

  void stop() {
    std::vector<shell::Thread> threads;
    {
      std::lock_guard lock(mutex_);
      stop_.request_stop();
      // A requested stop cannot be taken back, so readers started later need a fresh source.
      stop_ = {};
      threads.swap(threads_);
    }
    // Joined outside the lock, since a reader may need a whole wait to notice the stop and start
    // should not block on that.
    for (auto& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::stop_source stop_;
  std::vector<shell::Thread> threads_;
};

Readers& readers() {
  static Readers all;
  return all;
}

}  // namespace

void read_pads(const SourceOpener& open, const Target& target, const ErrorSink& error, std::stop_token stop) {
  auto source = open();
  if (!source) {
    error("Controllers are not available: " + source.error());
    return;
  }
  Stick stick;
  PadEvent event;
  while (!stop.stop_requested()) {
    const auto waited = (*source)->wait(kWait, event);
    if (waited == PadSource::Wait::ended) return;
    // Back to the loop's test, which is how a stop is noticed while no pad moves.
    if (waited == PadSource::Wait::timeout) continue;
    const auto pairs = pairs_for(event, stick);
    send(target, family(event.pad.vendor, event.pad.name), pairs);
  }
}

bool session_bus_findable(const char* address, const char* runtime_dir) {
  if (address) return true;
  if (!runtime_dir || !*runtime_dir) return false;
  const std::string socket = std::string(runtime_dir) + "/bus";
  struct stat st {};
  // Another user's socket or a plain file of that name does not count as a bus.
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

std::shared_ptr<const Target> shell_target(shell::App app) { return std::make_shared<ShellTarget>(std::move(app)); }

namespace pad_reader {

void prepare() {
  // libdbus and GLib both take an address they cannot use as no bus at all.
  if (!session_bus_findable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

shell::Result<> start(shell::App app) {
  static std::atomic<bool> started{false};
  // The exchange lets exactly one caller through, even when two arrive together.
  if (started.exchange(true)) return {};
  return start(shell_target(std::move(app)), open_sdl, to_stderr);
}

shell::Result<> start(std::shared_ptr<const Target> target, SourceOpener open, ErrorSink error) {
  // The lambda shares ownership of the target, so the target lasts as long as the reader does even
  // if the caller drops its pointer.
  return readers().start([target = std::move(target), open = std::move(open), error = std::move(error)](
                             std::stop_token stop) { read_pads(open, *target, error, stop); });
}

void stop() { readers().stop(); }

}  // namespace pad_reader

}  // namespace tolva::gamepad
