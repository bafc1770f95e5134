#pragma once
// The steady clock of the input area's timed rules. Tests hold it still and
// move it by hand, so no test waits for real time.
#include <atomic>
#include <chrono>

namespace tolva::input {

using Clock = std::chrono::steady_clock;
Clock::time_point Now();

namespace detail {
// While held (by tests, testing/input_clock.h), Now() reads the held time.
extern std::atomic<bool> g_clock_held;
extern std::atomic<Clock::rep> g_clock_held_at;
}  // namespace detail

}  // namespace tolva::input
