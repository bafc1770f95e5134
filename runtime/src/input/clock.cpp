/*
 * Gives the steady clock's time, or the held time while the hold flag is set.
 */
#include "input/clock.h"

namespace tolva::input {

std::atomic<bool> detail::g_clock_held{false};
std::atomic<Clock::rep> detail::g_clock_held_at{0};

Clock::time_point Now() {
  if (detail::g_clock_held.load()) return Clock::time_point(Clock::duration(detail::g_clock_held_at.load()));
  return Clock::now();
}

}  // namespace tolva::input
