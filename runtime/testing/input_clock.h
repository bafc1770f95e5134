#pragma once
// The input area's clock held still and moved by hand, for tests of its
// timed rules (input/clock.h).
#include "input/clock.h"

namespace tolva::input::testing {

// Holds the clock at its present reading (or the last held one, when that
// is later) until ReleaseClock.
void HoldClock();
void AdvanceClock(Clock::duration by);
void ReleaseClock();

}  // namespace tolva::input::testing
