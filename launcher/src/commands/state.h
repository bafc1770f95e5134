// The launcher's managed state besides the game process and the online
// service client (vastrel/vastrel.h): the generation of the client's event
// channel, the diagnostic written last and the self-update under way. Each guards itself, so commands and the
// launcher's threads share them freely.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/folders.h"
#include "shell/app.h"
#include "updater/updater.h"
#include "vastrel/vastrel.h"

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

// The diagnostic file written last.
class LastDiagnostic {
 public:
  std::optional<std::filesystem::path> get() const;
  void set(std::filesystem::path path);

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};


namespace commands {

// The five managed state objects, in registration order, with their
// initial values.
void manage_state(shell::Builder& builder, const settings::Env& env = settings::process_env());

}  // namespace commands

}  // namespace tolva
