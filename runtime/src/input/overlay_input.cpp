#include "input/overlay_input.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "input/activity.h"
#include "input/clock.h"
#include "rex/input/input_system.h"
#include "rex/memory/endian.h"

namespace tolva::input {
namespace {

using rex::memory::ByteSwap;
using namespace std::chrono_literals;

constexpr Clock::duration kPressLength = 120ms;
constexpr int kTriggerPress = 30;
constexpr std::uint16_t kBack = rex::input::X_INPUT_GAMEPAD_BACK;
constexpr std::uint16_t kRightShoulder = rex::input::X_INPUT_GAMEPAD_RIGHT_SHOULDER;
constexpr std::uint16_t kChordButtons = kBack | kRightShoulder;
constexpr std::uint16_t kStart = rex::input::X_INPUT_GAMEPAD_START;

std::atomic<rex::input::InputSystem*> g_input{nullptr};
std::atomic<bool> g_blocking{false};
std::atomic<bool> g_accepting{false};
std::atomic<Clock::rep> g_start_until{0};

// The overlay actions. A filter a reader took before the removal may still
// run: it finds none, and the removal waits for an action under way, so the
// owner may go once the filter is removed. An action's own pad read runs the
// filter again on its thread, which then already holds the lock.
std::shared_mutex g_actions_mutex;
std::function<void()> g_open;
std::function<void()> g_accept;
thread_local bool t_in_action = false;

void RunActions(bool open, bool accept) {
  auto run = [&] {
    if (open && g_open) g_open();
    if (accept && g_accept) g_accept();
  };
  if (t_in_action) return run();
  std::shared_lock actions(g_actions_mutex);
  t_in_action = true;
  struct Leave {
    ~Leave() { t_in_action = false; }
  } leave;
  run();
}

// Chord memory. The filter runs on every thread that reads a pad (the game's,
// the pad recorder's), so one reading at a time moves it.
std::mutex g_chord_mutex;
bool g_chord_opened = false;
bool g_shoulder_down = false;
bool g_accept_chord = false;
bool g_trigger_down = false;

void Filter(std::uint32_t user, rex::input::X_INPUT_STATE& state) {
  const Clock::rep now = Now().time_since_epoch().count();
  std::uint16_t buttons = ByteSwap(state.gamepad.buttons);
  if (user == 0) {
    NotePadActivity(state);
    const std::uint16_t arrived = buttons;
    bool do_open = false, do_accept = false;
    std::unique_lock lock(g_chord_mutex);

    const bool back = arrived & kBack;
    const bool shoulder = arrived & kRightShoulder;
    if (back && shoulder) {
      if (!g_shoulder_down && !g_chord_opened) {
        g_chord_opened = true;
        do_open = !g_blocking.load();
      }
    } else if (!back && !shoulder) {
      g_chord_opened = false;
    }
    g_shoulder_down = shoulder;
    if (g_chord_opened) buttons &= static_cast<std::uint16_t>(~kChordButtons);

    const bool trigger = state.gamepad.right_trigger > kTriggerPress;
    if (back && trigger) {
      if (!g_trigger_down && !g_accept_chord && g_accepting.load() && !g_blocking.load()) {
        g_accept_chord = true;
        do_accept = true;
      }
    } else if (!back && !trigger) {
      g_accept_chord = false;
    }
    g_trigger_down = trigger;
    if (g_accept_chord) {
      buttons &= static_cast<std::uint16_t>(~kBack);
      state.gamepad.right_trigger = 0;
    }
    state.gamepad.buttons = ByteSwap(buttons);
    lock.unlock();
    // Outside the chord lock: an action may read the pads itself.
    if (do_open || do_accept) RunActions(do_open, do_accept);
  }
  const bool starting = now < g_start_until.load();
  if (starting || g_blocking.load()) state.gamepad = {};
  if (user == 0 && starting) state.gamepad.buttons = ByteSwap(kStart);
}

}  // namespace

void InstallOverlayInput(rex::input::InputSystem* input, std::function<void()> open,
                         std::function<void()> accept) {
  if (!input) return;
  if (!open) {
    g_input.store(nullptr);
    input->SetStateFilter({});
    std::unique_lock actions(g_actions_mutex);
    g_open = nullptr;
    g_accept = nullptr;
    return;
  }
  {
    std::unique_lock actions(g_actions_mutex);
    g_open = std::move(open);
    g_accept = std::move(accept);
  }
  g_input.store(input);
  input->SetStateFilter(Filter);
}

void SetOverlayBlocking(bool blocking) {
  // An overlay that holds the input is worked with the pointer too.
  rex::input::InputSystem* input = g_input.load();
  if (g_blocking.exchange(blocking) != blocking && input) input->NeedPointer(blocking);
}
bool OverlayBlocking() { return g_blocking.load(); }
void SetNoticeAccepting(bool accepting) { g_accepting.store(accepting); }

void PressStartForGame() {
  g_start_until.store((Now() + kPressLength).time_since_epoch().count());
}

bool PressingStartForGame() { return Now().time_since_epoch().count() < g_start_until.load(); }

}  // namespace tolva::input
