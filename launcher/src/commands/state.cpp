/*
 * Lets a back-off wait end early when the online event channel moves on, and keeps the path of the
 * last diagnostic behind a mutex. A waiter passes the generation it started with and sleeps until
 * the clock wakes it or that number is out of date.
 */
#include "commands/state.h"

#include <spdlog/spdlog.h>

#include "dlc/dlc.h"
#include "process/supervisor.h"

namespace tolva {

// The number changes under the waiter's mutex, so a waiter cannot test the old value, miss the
// notification and then sleep on. Returns the new generation: 1 after the first call.
std::uint64_t VastrelEvents::move_on() {
  std::lock_guard lock(waker_->mutex);
  auto now = generation.fetch_add(1) + 1;
  waker_->changed.notify_all();
  return now;
}

void VastrelEvents::wait(shell::Clock& clock, shell::Clock::duration d, std::uint64_t mine) {
  auto woke = std::make_shared<bool>(false);
  // The wake-up may fire after this wait has returned, so it owns the flag and the waker.
  clock.wake_at(clock.now() + d, [waker = waker_, woke] {
    std::lock_guard lock(waker->mutex);
    *woke = true;
    waker->changed.notify_all();
  });
  std::unique_lock lock(waker_->mutex);
  waker_->changed.wait(lock, [&] { return *woke || generation.load() != mine; });
}

std::optional<std::filesystem::path> LastDiagnostic::get() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void LastDiagnostic::set(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}


namespace commands {

void manage_state(shell::Builder& builder, const settings::Env& env) {
  builder.manage(std::make_shared<runtime::GameProcess>(runtime::GameProcess::Options{.dlc_arguments = dlc::launch_arguments}))
      .manage(std::make_shared<vastrel::Vastrel>(env))
      .manage(std::make_shared<VastrelEvents>())
      .manage(std::make_shared<LastDiagnostic>())
      .manage(std::make_shared<updater::UpdateState>());
}

}  // namespace commands

}  // namespace tolva
