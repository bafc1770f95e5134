/*
 * Counts channel generations and lets a task sleep until its time is up or the count moves on,
 * with one mutex and condition variable behind both wake-ups.
 */
#include "vastrel/event_generation.h"

namespace tolva {

std::uint64_t VastrelEvents::move_on() {
  // Without the lock, the increment could fall between a waiter's check and its sleep, and the
  // notify would be lost.
  std::lock_guard lock(waker_->mutex);
  auto now = generation.fetch_add(1) + 1;
  waker_->changed.notify_all();
  return now;
}

void VastrelEvents::wait(shell::Clock& clock, shell::Clock::duration d, std::uint64_t mine) {
  auto woke = std::make_shared<bool>(false);
  clock.wake_at(clock.now() + d, [waker = waker_, woke] {
    std::lock_guard lock(waker->mutex);
    *woke = true;
    waker->changed.notify_all();
  });
  std::unique_lock lock(waker_->mutex);
  waker_->changed.wait(lock, [&] { return *woke || generation.load() != mine; });
}

}  // namespace tolva
