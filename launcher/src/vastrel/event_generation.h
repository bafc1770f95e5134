// The generation of the online event channel, kept by the launcher for the
// pages' start and stop commands.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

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

}  // namespace tolva
