#include "script/clock.h"

#include <atomic>

namespace tolva::script {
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
  g_held_at.store(Clock::now().time_since_epoch().count());
  g_held.store(true);
}
void AdvanceClock(Clock::duration by) { g_held_at.fetch_add(by.count()); }
void ReleaseClock() { g_held.store(false); }
}  // namespace testing

}  // namespace tolva::script
