/*
 * Feeds the input system from scripted devices and from the library's keyboard and mouse driver,
 * and checks what each user reads back. A test gives its drivers away to the system and may keep a
 * plain pointer, through which it later changes devices or sends window events. Key and button
 * events change the driver's state, and a poll or a mouse look taken afterwards shows the result.
 * Settings live in a process-wide registry, so the tests that change them reset it at both ends.
 * One test covers the kernel state's sign-ins and notifications instead.
 */
#include "rex/input/input_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL_scancode.h>

#include "rex/cvar.h"
#include "rex/input/keyboard_mouse.h"
#include "rex/memory/endian.h"
#include "rex/memory/memory.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/cvar_registry.h"

namespace {

using rex::input::ActiveDeviceKind;
using rex::input::ControllerSubtype;
using rex::input::DeviceId;
using rex::input::DeviceInfo;
using rex::input::X_INPUT_GAMEPAD;
using rex::input::X_INPUT_STATE;
using rex::memory::ByteSwap;
using ::testing::ElementsAre;

// Devices and their pads (host byte order) as the test sets them.
class ScriptedDriver final : public rex::input::InputDriver {
 public:
  ScriptedDriver() : InputDriver(nullptr) {}
  std::vector<DeviceInfo> devices;
  std::vector<std::pair<DeviceId, X_INPUT_GAMEPAD>> pads;
  int setups = 0;
  // Anything but zero makes Setup report failure, and the input system then leaves the driver out.
  std::uint32_t setup_result = 0;

  std::uint32_t Setup() override {
    ++setups;
    return setup_result;
  }
  // Appends and leaves what is already in the list, so several drivers can fill the same one.
  void EnumerateDevices(std::vector<DeviceInfo>& out) override { out.insert(out.end(), devices.begin(), devices.end()); }
  std::uint32_t GetDeviceState(DeviceId id, X_INPUT_STATE* out) override {
    for (const auto& [pad_id, pad] : pads) {
      if (pad_id != id) continue;
      // Values wider than a byte are swapped from the host order the tests write into the order
      // the game reads; the triggers are single bytes. The packet number is left alone, as the
      // input system counts it.
      out->gamepad = {ByteSwap(pad.buttons),  pad.left_trigger,       pad.right_trigger,     ByteSwap(pad.thumb_lx),
                      ByteSwap(pad.thumb_ly), ByteSwap(pad.thumb_rx), ByteSwap(pad.thumb_ry)};
      return 0;
    }
    // A device that is listed but has no pad entry reads as not connected.
    return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
  }
  std::uint32_t GetDeviceCapabilities(DeviceId, std::uint32_t, rex::input::X_INPUT_CAPABILITIES*) override { return 0; }
  std::uint32_t SetDeviceVibration(DeviceId, rex::input::X_INPUT_VIBRATION*) override { return 0; }
  std::uint32_t GetDeviceKeystroke(DeviceId, std::uint32_t, rex::input::X_INPUT_KEYSTROKE*) override {
    return rex::input::X_ERROR_EMPTY;
  }
  bool TakeMouseLook(std::uint32_t user, MouseLook& look) override {
    // Answers user 0 alone, and just as many times as looks says. Only dx is written.
    if (user != 0 || looks == 0) return false;
    --looks;
    look.dx = 3;
    return true;
  }
  int looks = 0;
};

// Remembers what the system told it; user 1 plays the second device.
class RecordingAssignment final : public rex::input::DeviceAssignment {
 public:
  // Holds a reference, so the vector must outlive the input system that owns this object; the
  // tests declare the vector first.
  explicit RecordingAssignment(std::vector<std::string>& events) : events_(events) {}
  void OnDevicesChanged(const std::vector<DeviceInfo>& devices) override {
    std::string line = "devices:";
    for (const auto& d : devices) line += " " + d.name;
    events_.push_back(line);
    // The ids keep the order of the reported list, which decides who plays what: the first goes to
    // user 0, the second to user 1.
    ids_.clear();
    for (const auto& d : devices) ids_.push_back(d.id);
  }
  void DevicesForUser(std::uint32_t user, std::vector<DeviceId>& out) const override {
    // The caller's vector may still hold another user's devices. Users above 1 get an empty list.
    out.clear();
    if (user == 0 && !ids_.empty()) out.push_back(ids_[0]);
    if (user == 1 && ids_.size() > 1) out.push_back(ids_[1]);
  }
  void OnActive(std::uint32_t user, DeviceId id) override {
    events_.push_back("active: " + std::to_string(user) + " " + std::to_string(id.value));
  }

 private:
  std::vector<std::string>& events_;
  std::vector<DeviceId> ids_;
};

const DeviceInfo kKeyboard{rex::input::kKeyboardMouseDevice, 0, "keyboard", "", true, ControllerSubtype::kUnknown};
// The id 5 appears again in the expected text "active: 1 5".
const DeviceInfo kPad{{5}, 0, "pad", "x", false, ControllerSubtype::kPlayStation};
const DeviceInfo kOther{{6}, 1, "other", "y", false, ControllerSubtype::kUnknown};

// Swapping twice gives the first value back, so this undoes what the scripted driver does to the
// wide fields.
X_INPUT_GAMEPAD Host(const X_INPUT_STATE& s) {
  return {ByteSwap(s.gamepad.buttons),  s.gamepad.left_trigger,       s.gamepad.right_trigger,
          ByteSwap(s.gamepad.thumb_lx), ByteSwap(s.gamepad.thumb_ly), ByteSwap(s.gamepad.thumb_rx),
          ByteSwap(s.gamepad.thumb_ry)};
}

TEST(InputSystem, WithoutAnAssignmentEveryDeviceFeedsTheFirstUserMerged) {
  rex::input::InputSystem input;
  auto driver = std::make_unique<ScriptedDriver>();
  driver->devices = {kPad, kOther};
  // The values show each merge rule. Buttons are joined, 0x1000 | 0x0010 = 0x1010, and the larger
  // trigger wins, 90 over 10. An axis comes from the first device that moves it: -400 because the
  // first pad's is 0, but 300 although the second pad has 900.
  driver->pads = {{kPad.id, {.buttons = 0x1000, .left_trigger = 10, .thumb_lx = 0, .thumb_rx = 300}},
                  {kOther.id, {.buttons = 0x0010, .left_trigger = 90, .thumb_lx = -400, .thumb_rx = 900}}};
  input.AddDriver(std::move(driver));
  X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);
  const X_INPUT_GAMEPAD pad = Host(state);
  EXPECT_EQ(pad.buttons, 0x1010);
  EXPECT_EQ(pad.left_trigger, 90);
  EXPECT_EQ(pad.thumb_lx, -400);  // the first stick not at rest
  EXPECT_EQ(pad.thumb_rx, 300);
  EXPECT_EQ(ByteSwap(state.packet_number), 1u);
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(ByteSwap(state.packet_number), 1u);  // nothing changed
  EXPECT_EQ(input.ActiveKind(0), ActiveDeviceKind::kOtherPad);  // the last device that showed use
  // User 1 exists but has no device here; 4 is past the last user, whose index is 3.
  EXPECT_NE(input.GetState(1, &state), 0u);
  EXPECT_NE(input.GetState(4, &state), 0u);
  EXPECT_EQ(input.ActiveKind(4), ActiveDeviceKind::kNone);
}

TEST(InputSystem, TheAssignmentHearsOfDevicesAndActivityAndPicksEachUsersDevices) {
  std::vector<std::string> events;
  rex::input::InputSystem input;
  auto owned = std::make_unique<ScriptedDriver>();
  // Stays valid after the move below, because the input system keeps the same object alive.
  ScriptedDriver* driver = owned.get();
  driver->devices = {kKeyboard};
  input.AddDriver(std::move(owned));
  // Setting the assignment reports the present devices at once, which is the first of the two
  // expected lines.
  input.SetDeviceAssignment(std::make_unique<RecordingAssignment>(events));
  driver->devices = {kKeyboard, kPad};
  input.UpdateDevices();
  input.UpdateDevices();  // no change, no report
  EXPECT_THAT(events, ElementsAre("devices: keyboard", "devices: keyboard pad"));
  // Drops the device reports, so the next comparison holds nothing but activity.
  events.clear();

  // The smallest trigger value, 1, is already enough to count as use of the pad.
  driver->pads = {{kKeyboard.id, {.buttons = 0x2000}}, {kPad.id, {.right_trigger = 1}}};
  X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0x2000);
  ASSERT_EQ(input.GetState(1, &state), 0u);
  EXPECT_EQ(Host(state).right_trigger, 1);
  EXPECT_THAT(events, ElementsAre("active: 0 " + std::to_string(kKeyboard.id.value), "active: 1 5"));
  EXPECT_EQ(input.ActiveKind(0), ActiveDeviceKind::kKeyboardMouse);
  EXPECT_EQ(input.ActiveKind(1), ActiveDeviceKind::kPlayStation);
}

TEST(InputSystem, TheFilterSeesEveryStateLastAndAnInactiveGameSeesIdlePads) {
  rex::input::InputSystem input;
  auto driver = std::make_unique<ScriptedDriver>();
  driver->devices = {kPad};
  driver->pads = {{kPad.id, {.buttons = 0x1000}}};
  input.AddDriver(std::move(driver));
  std::vector<std::uint16_t> seen;
  // The filter gets the state in the game's byte order, so it swaps to read the buttons and swaps
  // again to write them.
  input.SetStateFilter([&](std::uint32_t user, X_INPUT_STATE& state) {
    seen.push_back(ByteSwap(state.gamepad.buttons));
    if (user == 0) state.gamepad.buttons = ByteSwap<std::uint16_t>(0x0020);
  });
  X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0x0020);
  bool active = false;
  // The callback reads active by reference and reports an inactive game from here on.
  input.SetActiveCallback([&] { return active; });
  // The pad still holds 0x1000, but the filter now sees 0: the state is made idle before the
  // filter runs.
  ASSERT_EQ(input.GetState(0, &state), 0u);
  // An empty function removes the filter, so the next read gives the idle pad itself and seen
  // stays at two values.
  input.SetStateFilter({});
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0);
  EXPECT_THAT(seen, ElementsAre(0x1000, 0));
}

TEST(InputSystem, ADriverThatFailsToSetUpIsNotUsedAndMouseLookComesFromTheDrivers) {
  rex::input::InputSystem input;
  auto failing = std::make_unique<ScriptedDriver>();
  failing->setup_result = 5;
  failing->devices = {kOther};
  input.AddDriver(std::move(failing));
  EXPECT_TRUE(input.devices().empty());
  auto driver = std::make_unique<ScriptedDriver>();
  driver->devices = {kKeyboard};
  driver->looks = 1;
  input.AddDriver(std::move(driver));
  rex::input::InputDriver::MouseLook look;
  // Asking for user 1 must not use up the single look; the next line still gets it.
  EXPECT_FALSE(input.TakeMouseLook(1, look));
  EXPECT_TRUE(input.TakeMouseLook(0, look));
  EXPECT_EQ(look.dx, 3.0f);
  EXPECT_FALSE(input.TakeMouseLook(0, look));
}

TEST(KernelState, SignsLocalUsersInAndOutAndBroadcastsNotifications) {
  rex::memory::Memory memory;
  rex::system::KernelState kernel(&memory);
  // The value is a bit mask. User 0 starts signed in, giving 1; user 1 adds bit 1, giving 3; user
  // 7 changes nothing.
  EXPECT_EQ(kernel.signed_in_users(), 1u);
  kernel.SignInLocalUser(1, "Mira (1)");
  kernel.SignInLocalUser(7, "nobody");  // no such user
  EXPECT_EQ(kernel.signed_in_users(), 3u);
  EXPECT_EQ(kernel.local_user_name(1), "Mira (1)");
  kernel.SignOutLocalUser(1);
  EXPECT_EQ(kernel.signed_in_users(), 1u);
  EXPECT_EQ(kernel.local_user_name(1), "");

  std::vector<std::string> heard;
  const auto handle = kernel.AddNotificationListener(
      [&](std::uint32_t id, std::uint32_t param) { heard.push_back(std::to_string(id) + "/" + std::to_string(param)); });
  kernel.BroadcastNotification(0x12, 0);
  kernel.RemoveNotificationListener(handle);
  kernel.BroadcastNotification(0x12, 1);
  // 0x12 is 18 in decimal. The second broadcast comes after the listener was removed and is not
  // heard.
  EXPECT_THAT(heard, ElementsAre("18/0"));
}

}  // namespace

namespace {

TEST(InputSystem, PadsFollowThePlayersLayoutAndTheKeyboardItsBindings) {
  rex::cvar::testing::ResetRegistry();
  rex::input::InputSystem input;
  auto driver = std::make_unique<ScriptedDriver>();
  driver->devices = {kPad};
  driver->pads = {{kPad.id, {.buttons = rex::input::X_INPUT_GAMEPAD_X}}};
  input.AddDriver(std::move(driver));
  auto keyboard = rex::input::CreateKeyboardMouseDriver(nullptr);
  // The listener is another base of the same driver object. It is fetched before ownership moves
  // to the input system and stays valid as long as that system lives.
  auto* listener = dynamic_cast<rex::ui::WindowInputListener*>(keyboard.get());
  ASSERT_NE(listener, nullptr);
  input.AddDriver(std::move(keyboard));
  X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(Host(state).buttons, rex::input::X_INPUT_GAMEPAD_X);
  // X acts as A once the custom layout is on.
  ASSERT_TRUE(rex::cvar::SetFlagByName("pad_remap", "X,B,A,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right"));
  // X and A trade places in the list above, so the same held button now reads as A at the next
  // poll, with no new event from the pad.
  ASSERT_TRUE(rex::cvar::SetFlagByName("pad_custom", "true"));
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(Host(state).buttons, rex::input::X_INPUT_GAMEPAD_A);

  // The keyboard: a key pressed counts through its binding, read at every poll.
  rex::ui::KeyEvent k;
  k.key = rex::ui::KeyFromScancode(SDL_SCANCODE_K);
  listener->OnKeyDown(k);
  // Reads the keyboard device directly, so the pad's held button is not merged in. K has no
  // binding yet and gives nothing.
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0);
  // A binding may list several keys. K has been down since before the change, so it counts without
  // a second press.
  ASSERT_TRUE(rex::cvar::SetFlagByName("keybind_y", "Q,K"));
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  EXPECT_EQ(Host(state).buttons, rex::input::X_INPUT_GAMEPAD_Y);  // not remapped: the keyboard has its own
  rex::ui::KeyEvent w;
  w.key = rex::ui::KeyFromScancode(SDL_SCANCODE_W);
  listener->OnKeyDown(w);
  rex::ui::MouseEvent right;
  right.button = rex::ui::MouseEvent::Button::kRight;
  listener->OnMouseDown(right);
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  // A key or mouse button has no middle position: it pushes the stick to its end, 32767, or the
  // trigger to 255.
  EXPECT_EQ(Host(state).thumb_ly, 32767);
  EXPECT_EQ(Host(state).left_trigger, 255);
  listener->OnKeyUp(k);
  listener->OnKeyUp(w);
  listener->OnMouseUp(right);
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0);
  EXPECT_EQ(Host(state).thumb_ly, 0);
  // A wheel notch presses its binding for one poll.
  ASSERT_TRUE(rex::cvar::SetFlagByName("keybind_dpad_up", "WheelUp"));
  // A wheel sends no release event, so the driver itself has to let the binding go, as the second
  // poll below shows.
  rex::ui::MouseEvent wheel;
  wheel.scroll_y = 1;
  listener->OnMouseWheel(wheel);
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  EXPECT_EQ(Host(state).buttons, rex::input::X_INPUT_GAMEPAD_DPAD_UP);
  ASSERT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
  EXPECT_EQ(Host(state).buttons, 0);
  rex::cvar::testing::ResetRegistry();
}

// With their toggles on, a press of the aim or run key switches what the
// virtual pad holds (a key's repeats are no press); with them off the pad
// holds it while the key is. The Start the menus handle names Return or
// Escape while the key bound to Start is held at the poll.
TEST(InputSystem, TheKeyboardsTogglesLatchAimAndRunAndStartNamesItsKey) {
  rex::cvar::testing::ResetRegistry();
  rex::input::InputSystem input;
  auto keyboard = rex::input::CreateKeyboardMouseDriver(nullptr);
  auto* listener = dynamic_cast<rex::ui::WindowInputListener*>(keyboard.get());
  ASSERT_NE(listener, nullptr);
  input.AddDriver(std::move(keyboard));
  // Down and up both go through the scancode, as a window would send them; repeat marks the
  // presses a held key generates.
  auto key = [&](int scancode, bool down, bool repeat = false) {
    rex::ui::KeyEvent e;
    e.key = rex::ui::KeyFromScancode(scancode);
    e.repeat = repeat;
    down ? listener->OnKeyDown(e) : listener->OnKeyUp(e);
  };
  auto aim = [&](bool down) {
    rex::ui::MouseEvent e;
    e.button = rex::ui::MouseEvent::Button::kRight;
    down ? listener->OnMouseDown(e) : listener->OnMouseUp(e);
  };
  // Each call is a real poll of the device, so it also updates which Start key counts as held. The
  // names come in a fixed order with a trailing space, which the expected strings include.
  auto pad = [&] {
    X_INPUT_STATE state{};
    EXPECT_EQ(input.GetDeviceState(rex::input::kKeyboardMouseDevice, &state), 0u);
    std::string held;
    if (Host(state).left_trigger == 255) held += "aim ";
    if (Host(state).buttons & rex::input::X_INPUT_GAMEPAD_A) held += "run ";
    if (Host(state).buttons & rex::input::X_INPUT_GAMEPAD_START) held += "start ";
    return held;
  };
  auto looks_aiming = [&] {
    rex::input::InputDriver::MouseLook look;
    return input.TakeMouseLook(0, look) && look.aiming;
  };

  // Held: the pad aims and runs only while the keys are down.
  aim(true);
  // By default the right mouse button aims, as the left trigger, and the left shift key runs, as
  // the A button.
  key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(pad(), "aim run ");
  aim(false);
  key(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(pad(), "");

  ASSERT_TRUE(rex::cvar::SetFlagByName("mnk_aim_toggle", "true"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("mnk_run_toggle", "true"));
  aim(true);
  aim(false);
  key(SDL_SCANCODE_LSHIFT, true);
  // Were the repeat taken for a press, it would switch the run off again and the poll below would
  // show the aim alone.
  key(SDL_SCANCODE_LSHIFT, true, true);
  key(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(pad(), "aim run ") << "latched after one press each";
  EXPECT_TRUE(looks_aiming()) << "the camera aims as the pad does";
  aim(true);
  // The aim button is still down here: the press itself ends the latch, not the release.
  EXPECT_EQ(pad(), "run ") << "the next press lets go";
  EXPECT_FALSE(looks_aiming());
  aim(false);
  key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(pad(), "");
  key(SDL_SCANCODE_LSHIFT, false);
  // Turned off while latched, the toggle lets go; turned on again it starts released.
  key(SDL_SCANCODE_LSHIFT, true);
  key(SDL_SCANCODE_LSHIFT, false);
  ASSERT_TRUE(rex::cvar::SetFlagByName("mnk_run_toggle", "false"));
  EXPECT_EQ(pad(), "");
  ASSERT_TRUE(rex::cvar::SetFlagByName("mnk_run_toggle", "true"));
  // Without dropping the latch at the switch-off, the run would come back here, with no key
  // pressed.
  EXPECT_EQ(pad(), "");

  // Start: Escape by default, Return when bound, nothing for another key.
  using rex::input::mnk::StartKey;
  key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(pad(), "start ");
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kEscape);
  key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kEscape) << "until the next poll, as the game read it";
  EXPECT_EQ(pad(), "");
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kNone);
  // The new list replaces the default, so Escape loses its role, and either of the two keys gives
  // Start.
  ASSERT_TRUE(rex::cvar::SetFlagByName("keybind_start", "P,Return"));
  key(SDL_SCANCODE_RETURN, true);
  EXPECT_EQ(pad(), "start ");
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kReturn);
  key(SDL_SCANCODE_RETURN, false);
  key(SDL_SCANCODE_P, true);
  EXPECT_EQ(pad(), "start ");
  // P does press Start, but the helper can name just Escape and Return, so it answers with none.
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kNone);
  key(SDL_SCANCODE_P, false);
  key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(pad(), "");
  EXPECT_EQ(rex::input::HeldKeyboardStartKey(), StartKey::kNone) << "Escape is no longer Start";
  rex::cvar::testing::ResetRegistry();
}

// The mouse turns the camera of the user the keyboard feeds: the relative
// motion summed since the last take, whether the aim key is held and the zoom on.
TEST(InputSystem, TheKeyboardsMouseTurnsTheCameraOfItsUser) {
  rex::cvar::testing::ResetRegistry();
  std::vector<std::string> events;
  rex::input::InputSystem input;
  auto keyboard = rex::input::CreateKeyboardMouseDriver(nullptr);
  auto* listener = dynamic_cast<rex::ui::WindowInputListener*>(keyboard.get());
  input.AddDriver(std::move(keyboard));
  auto move = [&](int dx, int dy) {
    rex::ui::MouseEvent e;
    // The position never changes, so a driver that worked from x and y instead of dx and dy would
    // see no movement.
    e.x = e.y = 5;  // a captured pointer stays where it is
    e.dx = dx;
    e.dy = dy;
    listener->OnMouseMove(e);
  };
  auto button = [&](rex::ui::MouseEvent::Button which, bool down) {
    rex::ui::MouseEvent e;
    e.button = which;
    down ? listener->OnMouseDown(e) : listener->OnMouseUp(e);
  };
  auto take = [&](std::uint32_t user) {
    rex::input::InputDriver::MouseLook look;
    // Values no test expects: if a successful take left dx or dy unwritten, -99 would show in the
    // text.
    look.dx = look.dy = -99.0f;
    if (!input.TakeMouseLook(user, look)) return std::string("none");
    return std::to_string(static_cast<int>(look.dx)) + "," + std::to_string(static_cast<int>(look.dy)) +
           (look.aiming ? " aiming" : "") + (look.zoomed ? " zoomed" : "");
  };

  EXPECT_EQ(take(0), "0,0") << "a still mouse still turns the camera";
  EXPECT_EQ(input.ActiveKind(0), ActiveDeviceKind::kNone);
  move(10, -5);
  move(20, -5);
  move(0, 0);
  // The steps add up: 10 + 20 + 0 = 30 across and -5 - 5 + 0 = -10 down.
  EXPECT_EQ(take(0), "30,-10");
  EXPECT_EQ(input.ActiveKind(0), ActiveDeviceKind::kKeyboardMouse) << "moving is using the keyboard and mouse";
  // The take before this one emptied the sum, so the same movement is not delivered twice.
  EXPECT_EQ(take(0), "0,0");
  EXPECT_EQ(take(1), "none") << "the keyboard feeds user 0 alone";
  EXPECT_EQ(take(4), "none");

  // The aim key (the right button) aims; the zoom key (the middle one) toggles the zoom while aiming.
  button(rex::ui::MouseEvent::Button::kMiddle, true);
  button(rex::ui::MouseEvent::Button::kMiddle, false);
  EXPECT_EQ(take(0), "0,0") << "no zoom without aiming";
  button(rex::ui::MouseEvent::Button::kRight, true);
  // The middle button's earlier press was not saved up: aiming starts without the zoom.
  EXPECT_EQ(take(0), "0,0 aiming");
  button(rex::ui::MouseEvent::Button::kMiddle, true);
  button(rex::ui::MouseEvent::Button::kMiddle, false);
  EXPECT_EQ(take(0), "0,0 aiming zoomed");
  button(rex::ui::MouseEvent::Button::kMiddle, true);
  EXPECT_EQ(take(0), "0,0 aiming");
  button(rex::ui::MouseEvent::Button::kMiddle, false);
  // Turns the zoom on just before the aim is released and pressed again. The middle button then
  // stays down until after the next setting has been tried.
  button(rex::ui::MouseEvent::Button::kMiddle, true);
  button(rex::ui::MouseEvent::Button::kRight, false);
  button(rex::ui::MouseEvent::Button::kRight, true);
  EXPECT_EQ(take(0), "0,0 aiming") << "aiming again starts without the zoom";
  // In hold mode the zoom follows the button's present state, so the button already down zooms
  // without another press.
  ASSERT_TRUE(rex::cvar::SetFlagByName("mnk_zoom_hold", "true"));
  EXPECT_EQ(take(0), "0,0 aiming zoomed") << "the zoom key is held";
  button(rex::ui::MouseEvent::Button::kMiddle, false);
  EXPECT_EQ(take(0), "0,0 aiming");
  button(rex::ui::MouseEvent::Button::kRight, false);

  // An inactive game takes the movement and sees none.
  bool active = false;
  input.SetActiveCallback([&] { return active; });
  move(20, 0);
  // The movement of 20 is used up here and reported as zero; the take after the game is active
  // again proves it was not kept for later.
  EXPECT_EQ(take(0), "0,0");
  active = true;
  EXPECT_EQ(take(0), "0,0");

  // The keyboard given to the second player turns the second player's camera.
  rex::input::InputSystem second;
  auto pad = std::make_unique<ScriptedDriver>();
  pad->devices = {kPad};
  // Added before the keyboard so that it comes first in the device list. The recording assignment
  // then gives the pad to user 0 and the keyboard to user 1.
  second.AddDriver(std::move(pad));
  auto keyboard2 = rex::input::CreateKeyboardMouseDriver(nullptr);
  // The move helper captured this variable by reference, so from here on it feeds the second
  // system's keyboard.
  listener = dynamic_cast<rex::ui::WindowInputListener*>(keyboard2.get());
  second.AddDriver(std::move(keyboard2));
  events.clear();
  second.SetDeviceAssignment(std::make_unique<RecordingAssignment>(events));
  move(4, 0);
  rex::input::InputDriver::MouseLook look;
  // User 0 now has the pad alone, and the scripted driver has no looks to give.
  EXPECT_FALSE(second.TakeMouseLook(0, look));
  ASSERT_TRUE(second.TakeMouseLook(1, look));
  EXPECT_EQ(look.dx, 4.0f);
  EXPECT_THAT(events, ElementsAre("devices: pad Keyboard and mouse",
                                  "active: 1 " + std::to_string(rex::input::kKeyboardMouseDevice.value)));

  for (const char* off : {"mnk_mode", "mnk_mouse"}) {
    // Starts each round from the defaults, so one setting at a time is off and each is shown to
    // stop the mouse look by itself.
    rex::cvar::testing::ResetRegistry();
    ASSERT_TRUE(rex::cvar::SetFlagByName(off, "false"));
    EXPECT_FALSE(second.TakeMouseLook(1, look)) << off;
  }
  rex::cvar::testing::ResetRegistry();
}

// The pointer is captured, so the mouse never stops at the window's edge,
// only while mouse look drives the game in the focused window and no overlay
// needs the pointer; every change is heard once.
TEST(InputSystem, TheKeyboardsMouseCapturesThePointerOnlyWhileItLooksAround) {
  rex::cvar::testing::ResetRegistry();
  std::vector<std::string> captures;
  rex::input::InputSystem input;
  // The second argument is called with the new state whenever the driver captures or frees the
  // pointer.
  auto keyboard = rex::input::CreateKeyboardMouseDriver(
      nullptr, [&](bool captured) { captures.push_back(captured ? "on" : "off"); });
  auto* window_listener = dynamic_cast<rex::ui::WindowListener*>(keyboard.get());
  auto* listener = dynamic_cast<rex::ui::WindowInputListener*>(keyboard.get());
  input.AddDriver(std::move(keyboard));
  rex::ui::UIEvent focus;
  rex::input::InputDriver::MouseLook look;
  // Taking a look is also when the driver notices changed settings and captures or frees the
  // pointer accordingly.
  auto tick = [&] { input.TakeMouseLook(0, look); };
  // Returns what was recorded and empties the list, so each comparison covers just the changes
  // since the one before.
  auto heard = [&] { return std::exchange(captures, {}); };

  tick();
  EXPECT_THAT(heard(), ElementsAre()) << "an unfocused window keeps the pointer free";
  window_listener->OnGotFocus(focus);
  // Heard without a tick: focus events act at once, and so do the calls to NeedPointer below.
  EXPECT_THAT(heard(), ElementsAre("on"));
  tick();
  EXPECT_THAT(heard(), ElementsAre()) << "no change, nothing heard";

  // Two overlays open; the pointer comes back only when both have closed.
  input.NeedPointer(true);
  EXPECT_THAT(heard(), ElementsAre("off"));
  // The needs are counted. They go 1, 2, 1 and then 0, and the pointer is captured again at 0.
  input.NeedPointer(true);
  input.NeedPointer(false);
  tick();
  EXPECT_THAT(heard(), ElementsAre());
  input.NeedPointer(false);
  EXPECT_THAT(heard(), ElementsAre("on"));
  // The count must stop at zero. At -1, the overlay opened below while the window is unfocused
  // would bring it to 0, and the pointer would be captured when focus returns.
  input.NeedPointer(false);  // an extra close changes nothing
  EXPECT_THAT(heard(), ElementsAre());

  window_listener->OnLostFocus(focus);
  EXPECT_THAT(heard(), ElementsAre("off"));
  // Opened without focus, when the pointer is already free, so nothing is heard, but the need
  // still counts once focus is back.
  input.NeedPointer(true);
  window_listener->OnGotFocus(focus);
  EXPECT_THAT(heard(), ElementsAre()) << "an overlay opened while away keeps the pointer free";
  input.NeedPointer(false);
  EXPECT_THAT(heard(), ElementsAre("on"));

  // Movement of the free pointer does not turn the camera once captured.
  for (const char* off : {"mnk_mode", "mnk_mouse"}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName(off, "false"));
    // The setting sends no event of its own to the driver; this tick makes it free the pointer.
    tick();
    EXPECT_THAT(heard(), ElementsAre("off")) << off;
    rex::ui::MouseEvent e;
    // Movement made while mouse look is off. Had it been added to the sum, the take below would
    // report 40.
    e.dx = 40;
    listener->OnMouseMove(e);
    ASSERT_TRUE(rex::cvar::SetFlagByName(off, "true"));
    // This one take both captures the pointer again and reports the look, which must begin from
    // zero.
    ASSERT_TRUE(input.TakeMouseLook(0, look)) << off;
    EXPECT_EQ(look.dx, 0.0f) << off;
    EXPECT_THAT(heard(), ElementsAre("on")) << off;
  }
  // Leaves the default settings behind for whichever test runs next in this process.
  rex::cvar::testing::ResetRegistry();
}

}  // namespace
