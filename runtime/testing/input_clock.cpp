#include "testing/input_clock.h"

namespace tolva::input::testing {

void HoldClock() {
  // Never earlier than a reading held before, so that moments set by one
  // test (a press until some time) are over for the next.
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now > detail::g_clock_held_at.load()) detail::g_clock_held_at.store(now);
  detail::g_clock_held.store(true);
}

void AdvanceClock(Clock::duration by) { detail::g_clock_held_at.fetch_add(by.count()); }

void ReleaseClock() { detail::g_clock_held.store(false); }

}  // namespace tolva::input::testing
