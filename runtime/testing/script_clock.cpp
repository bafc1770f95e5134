/*
 * Replaces the script code's steady clock with a counter of nanoseconds that moves only through
 * AdvanceClock, until ReleaseClock installs an empty function in its place.
 */
#include "testing/script_clock.h"

#include <atomic>
#include <memory>
#include <utility>

#include "script/state.h"

namespace tolva::script::testing {
namespace {
std::shared_ptr<std::atomic<std::int64_t>> g_held;
}  // namespace

void SetSteadyClock(std::function<std::int64_t()> clock) { detail::g_steady_clock = std::move(clock); }

void HoldClock() {
  g_held = std::make_shared<std::atomic<std::int64_t>>(SteadyNanos());
  // The lambda owns a share of the counter, so a copy of the clock function stays valid after
  // ReleaseClock drops `g_held`.
  SetSteadyClock([held = g_held] { return held->load(); });
}

void AdvanceClock(Clock::duration by) {
  // Does nothing unless a clock is held. The cast brings any duration to the counter's unit, so 2
  // ms adds 2,000,000.
  if (g_held) g_held->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
}

void ReleaseClock() {
  SetSteadyClock({});
  g_held.reset();
}

}  // namespace tolva::script::testing
