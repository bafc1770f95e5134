#pragma once
// The script hooks' clock held still and moved by hand, for tests of the
// timed rules (script/clock.h).
#include <cstdint>
#include <functional>

#include "script/clock.h"

namespace tolva::script::testing {

// Puts `clock` (nanoseconds) in place of the steady clock; an empty function
// puts the steady clock back.
void SetSteadyClock(std::function<std::int64_t()> clock);

// Holds the clock at its present reading until ReleaseClock.
void HoldClock();
void AdvanceClock(Clock::duration by);
void ReleaseClock();

}  // namespace tolva::script::testing
