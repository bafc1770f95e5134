/*
 * Makes an SDL virtual joystick in this process and moves its buttons and axes. A pad is attached
 * only once the reader has started SDL, and changes count only after the reader has opened it, so
 * a test calls attach, wait_opened and then set or tilt. The object owns the joystick handle and
 * the attached device, and its destructor gives up both.
 */
#include "gamepad/testing/virtual_pad.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "gamepad/sdl_controls.h"

namespace tolva::gamepad {
namespace {

// Detaching takes a device index, which can shift as devices come and go, so it is looked up from
// the lasting instance id when needed.
int device_index_of(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

}  // namespace

std::expected<VirtualPad, std::string> VirtualPad::attach(std::uint16_t vendor, const std::string& name,
                                                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The reader's thread owns SDL's start; a second start from here could race it.
  while (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string("the pad reader did not start SDL"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = vendor;
  desc.product_id = 0x0001;
  desc.name = name.c_str();
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return std::unexpected(std::string(SDL_GetError()));
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    // Copied before the detach, which could replace SDL's error text. Without the detach the
    // device would stay attached with no owner.
    std::string error = SDL_GetError();
    SDL_JoystickDetachVirtual(index);
    return std::unexpected(error);
  }
  return VirtualPad(SDL_JoystickInstanceID(joystick), joystick);
}

// Leaves a null joystick behind, so the moved-from pad's destructor closes nothing.
VirtualPad::VirtualPad(VirtualPad&& other) noexcept
    : id_(std::exchange(other.id_, -1)), joystick_(std::exchange(other.joystick_, nullptr)) {}

VirtualPad::~VirtualPad() {
  if (!joystick_) return;
  SDL_JoystickClose(joystick_);
  if (const int index = device_index_of(id_); index >= 0) SDL_JoystickDetachVirtual(index);
}

bool VirtualPad::wait_opened(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!SDL_GameControllerFromInstanceID(id_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool VirtualPad::set(Button button, bool down) {
  for (const auto& b : kButtons)
    if (b.button == button) return SDL_JoystickSetVirtualButton(joystick_, b.sdl, down ? 1 : 0) == 0;
  return false;
}

bool VirtualPad::tilt(Axis axis, float value) {
  for (const auto& a : kAxes) {
    if (a.axis != axis) continue;
    const float v = std::clamp(a.flip ? -value : value, -1.0f, 1.0f);
    // The cast drops the fraction: 0.6 becomes 19660 and reads back as about 0.59999, just short
    // of the stick's press threshold, so a test has to tilt a little farther.
    return SDL_JoystickSetVirtualAxis(joystick_, a.sdl, Sint16(v * 32767.0f)) == 0;
  }
  return false;
}

}  // namespace tolva::gamepad
