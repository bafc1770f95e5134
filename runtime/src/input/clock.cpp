#include "input/clock.h"

#include <atomic>

namespace tolva::input {
namespace {
std::atomic<bool> g_held{false};
std::atomic<Clock::rep> g_held_at{0};
}  // namespace

Clock::time_point Now() {
  if (g_held.load()) return Clock::time_point(Clock::duration(g_held_at.load()));
  return Clock::now();
}

namespace testing {
void HoldClock() {
  // Never earlier than a reading held before, so that moments set by one
  // test (a press until some time) are over for the next.
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now > g_held_at.load()) g_held_at.store(now);
  g_held.store(true);
}
void AdvanceClock(Clock::duration by) { g_held_at.fetch_add(by.count()); }
void ReleaseClock() { g_held.store(false); }
}  // namespace testing

}  // namespace tolva::input
