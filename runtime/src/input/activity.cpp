/*
 * Keeps the time of the last use and answers how long ago it was. Pad states are filtered by
 * thresholds before they count, and use without window focus is dropped. The time and the focus
 * are atomics, so callers need no lock.
 */
#include "input/activity.h"

#include <atomic>
#include <cstdlib>

#include "input/clock.h"
#include "rex/memory/endian.h"

namespace tolva::input {
namespace {

// The comparisons are strict: a trigger at 30 is still at rest, 31 counts.
constexpr int kTriggerThreshold = 30;
constexpr int kLeftStickDeadZone = 7849;
constexpr int kRightStickDeadZone = 8689;

// Starts at the present time, so idle time is counted from program start until the first use.
std::atomic<Clock::rep> g_last_activity{Now().time_since_epoch().count()};
std::atomic<bool> g_focused{true};

// As an int, so that -32768 counts as 32768.
int Magnitude(std::int16_t big_endian) { return std::abs(static_cast<int>(rex::memory::ByteSwap(big_endian))); }

bool ShowsUse(const rex::input::X_INPUT_GAMEPAD& pad) {
  return pad.buttons != 0 || pad.left_trigger > kTriggerThreshold || pad.right_trigger > kTriggerThreshold ||
         Magnitude(pad.thumb_lx) > kLeftStickDeadZone || Magnitude(pad.thumb_ly) > kLeftStickDeadZone ||
         Magnitude(pad.thumb_rx) > kRightStickDeadZone || Magnitude(pad.thumb_ry) > kRightStickDeadZone;
}

}  // namespace

void NotePadActivity(const rex::input::X_INPUT_STATE& state) {
  if (ShowsUse(state.gamepad)) NoteActivity();
}

void NoteActivity() {
  // Losing focus does not stop the timer: the old time stays and the idle seconds keep growing.
  if (g_focused.load()) g_last_activity.store(Now().time_since_epoch().count());
}

void SetWindowFocused(bool focused) { g_focused.store(focused); }

double SecondsSinceActivity() {
  const Clock::rep nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count() -
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::duration(g_last_activity.load())).count();
  return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace tolva::input
