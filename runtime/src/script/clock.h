#pragma once
// The hooks' steady clock (SteadyNanos) as time points, for the timed rules.
// Tests hold it still and move it by hand (testing/script_clock.h), so no test
// waits for real time.
#include <chrono>

namespace tolva::script {

using Clock = std::chrono::steady_clock;
Clock::time_point Now();

// Seconds from `from` to `to`.
inline double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace tolva::script
