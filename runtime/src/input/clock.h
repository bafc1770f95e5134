#pragma once
// The steady clock of the input area's timed rules. Tests hold it still and
// move it by hand, so no test waits for real time.
#include <chrono>

namespace tolva::input {

using Clock = std::chrono::steady_clock;
Clock::time_point Now();

namespace testing {
// Holds the clock at its present reading (or the last held one, when that
// is later) until ReleaseClock.
void HoldClock();
void AdvanceClock(Clock::duration by);
void ReleaseClock();
}  // namespace testing

}  // namespace tolva::input
