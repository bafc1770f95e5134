/*
 * Runs the menus with no window: a test sets the pad's fields, sends keys or moves now_, and
 * Frame() then lets the drawer run the dialogs it holds. The dialog clock and the drawer's clock
 * both read now_, so they agree and time passes only when the test says so. The hook record and
 * the options state outlive a single test, so SetUp resets them before anything else. Settings go
 * to a folder made for the one test, and ConfigText() flushes the writer before it reads them
 * back.
 */
#pragma once
// A headless ImGui drawer with the controls and graphics menus' neighbours:
// an input system with one scripted pad, the player assignment, a settings
// folder, a clock the test moves, and a record of the script hooks' calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL2/SDL_scancode.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "input/player_assignment.h"
#include "menu_dialogs/dialog_shared.h"
#include "menu/pc_options.h"
#include "rex/cvar.h"
#include "rex/input/input_system.h"
#include "rex/testing/fake_input.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "script/script.h"
#include "testing/menu_state.h"

namespace tolva::testing {

// What the menus asked of the script hooks.
struct HookRecord {
  std::vector<script::MenuSound> sounds;
  std::map<int, std::uint32_t> profile;  // settings of user 0 that exist
  int graphics_closed = 0;
  int calibrations = 0;
};
// Returns a function-local static, so the faked script hooks and the test share one record.
HookRecord& Hooks();

inline constexpr rex::input::DeviceId kPad{0x1001};

// One pad whose state the test sets; buttons and sticks in host order.
class ScriptedPadDriver : public rex::input::InputDriver {
 public:
  ScriptedPadDriver() : InputDriver(nullptr) {}
  std::uint32_t Setup() override { return 0; }
  void EnumerateDevices(std::vector<rex::input::DeviceInfo>& out) override {
    rex::input::DeviceInfo pad;
    pad.id = kPad;
    pad.name = "Test pad";
    pad.guid = "test-pad";
    pad.controller_subtype = rex::input::ControllerSubtype::kXbox;
    out.push_back(pad);
  }
  std::uint32_t GetDeviceState(rex::input::DeviceId id, rex::input::X_INPUT_STATE* out) override {
    if (id != kPad) return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
    *out = {};
    // The state holds 16-bit fields in swapped byte order: 0x0001 goes out as 0x0100. The triggers
    // are single bytes and need no swap.
    out->gamepad.buttons = std::byteswap(buttons);
    out->gamepad.left_trigger = left_trigger;
    out->gamepad.right_trigger = right_trigger;
    // The cast to uint16_t comes first because swapping the int itself would move four bytes. For
    // example, -2 becomes 0xFFFE and goes out as 0xFEFF.
    out->gamepad.thumb_lx = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(stick_x)));
    out->gamepad.thumb_ly = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(stick_y)));
    return 0;
  }
  std::uint32_t GetDeviceCapabilities(rex::input::DeviceId, std::uint32_t, rex::input::X_INPUT_CAPABILITIES*) override {
    return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
  }
  std::uint32_t SetDeviceVibration(rex::input::DeviceId, rex::input::X_INPUT_VIBRATION*) override { return 0; }
  std::uint32_t GetDeviceKeystroke(rex::input::DeviceId, std::uint32_t, rex::input::X_INPUT_KEYSTROKE*) override {
    return rex::input::X_ERROR_EMPTY;
  }

  void OnPointerNeeded(bool needed) override { pointer_needed = needed; }

  std::uint16_t buttons = 0;
  bool pointer_needed = false;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  int stick_x = 0;
  int stick_y = 0;
};

// A derived fixture that overrides SetUp or TearDown must call the base version too: first in
// SetUp, last in TearDown.
class DialogBench : public ::testing::Test {
 protected:
  void SetUp() override {
    Hooks() = {};
    menu::testing::ResetOptionsState();
    // The process id keeps parallel test runs apart and the counter keeps tests in one process
    // apart: the second test of process 4711 gets tolva-dialog-4711-2.
    dir_ = std::filesystem::temp_directory_path() /
           ("tolva-dialog-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    std::filesystem::create_directories(dir_);
    config_ = dir_ / "tolva.toml";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // options learn its path.
    std::ofstream(config_) << "# settings\nuser_language = 1\n";
    menu::SetPcOptionsConfigPath(config_);
    // The callback captures this fixture, so TearDown must clear it before the fixture is
    // destroyed.
    menu::SetDialogClockForTesting([this] { return now_; });
    drawer_.SetImmediateDrawer(&immediate_);
    drawer_.SetClock([this] { return std::chrono::duration<double>(now_.time_since_epoch()).count(); });
    auto driver = std::make_unique<ScriptedPadDriver>();
    // Taken before the move, which leaves driver null. The devices are then updated before the
    // assignment is given their list.
    pad_ = driver.get();
    input_.AddDriver(std::move(driver));
    input_.UpdateDevices();
    assignment_.OnDevicesChanged(input_.devices());
  }
  void TearDown() override {
    menu::SetDialogClockForTesting(nullptr);
    menu::testing::ResetOptionsState();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // One frame, 1/60 s after the last.
  void Frame() {
    // Rounded to whole microseconds: 60 frames add up to 1.00002 s.
    now_ += std::chrono::microseconds(16667);
    drawer_.RunFrame(&immediate_, 1280, 720);
  }
  void Advance(std::chrono::milliseconds time) { now_ += time; }
  void Key(int scancode, bool down) {
    rex::ui::KeyEvent e;
    e.key = rex::ui::KeyFromScancode(scancode);
    down ? drawer_.OnKeyDown(e) : drawer_.OnKeyUp(e);
  }
  // Down for one frame, then up for one.
  void Tap(int scancode) {
    Key(scancode, true);
    Frame();
    Key(scancode, false);
    Frame();
  }
  void PadTap(std::uint16_t buttons) {
    // The pad is polled, so a press must last through a frame to be seen at all.
    pad_->buttons = buttons;
    Frame();
    pad_->buttons = 0;
    Frame();
  }
  std::string Flag(const std::string& name) { return rex::cvar::GetFlagByName(name); }
  // What the file holds once the settings writer has saved every change.
  std::string ConfigText() {
    // Saving runs on the writer's own thread; without the flush this could read the old text.
    menu::FlushSettings();
    std::ifstream in(config_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool SawSound(script::MenuSound sound) const {
    for (auto s : Hooks().sounds)
      if (s == sound) return true;
    return false;
  }

  static inline int counter_ = 0;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::filesystem::path dir_;
  std::filesystem::path config_;
  // Declared before drawer_, which keeps a pointer to it, and so destroyed after it.
  rex::ui::SDLImmediateDrawer immediate_;
  rex::ui::ImGuiDrawer drawer_{nullptr, 64};
  rex::testing::FakeInputSystem input_;
  ScriptedPadDriver* pad_ = nullptr;
  input::PlayerAssignment assignment_{nullptr, nullptr, nullptr};
};

}  // namespace tolva::testing
