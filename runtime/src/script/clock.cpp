/*
 * Reads SteadyNanos afresh on each call and wraps the nanoseconds as a time_point.
 */
#include "script/clock.h"

#include "script/state.h"

namespace tolva::script {

Clock::time_point Now() { return Clock::time_point(std::chrono::nanoseconds(SteadyNanos())); }

}  // namespace tolva::script
