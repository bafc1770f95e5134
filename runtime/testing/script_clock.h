#pragma once
// The script hooks' clock held still and moved by hand, for tests of the
// timed rules (script/clock.h).
#include "script/clock.h"

namespace tolva::script::testing {

// Holds the clock at its present reading until ReleaseClock.
void HoldClock();
void AdvanceClock(Clock::duration by);
void ReleaseClock();

}  // namespace tolva::script::testing
