// The pads through SDL2's game controller API. SDL runs here without video:
// only the controller, joystick and event subsystems, on the reader thread.
#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include <SDL2/SDL.h>

#include "gamepad/pad_reader.h"
#include "gamepad/sdl_controls.h"

namespace tolva::gamepad {
namespace {

// The wait polls SDL's queue in slices of this length: SDL2's own timed wait
// wakes every millisecond when no video is running.
constexpr std::chrono::milliseconds kSlice{8};

Button button_of(Uint8 sdl) {
  for (const auto& b : kButtons)
    if (b.sdl == sdl) return b.button;
  return Button::other;
}

class SdlSource final : public PadSource {
 public:
  ~SdlSource() override {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The hints open_sdl set live until SDL_Quit; nothing else of SDL runs here.
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }

  Wait wait(std::chrono::milliseconds timeout, PadEvent& event) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      SDL_PumpEvents();
      SDL_Event e;
      if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        translate(e, event);
        return Wait::event;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return Wait::timeout;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
  }

 private:
  void translate(const SDL_Event& e, PadEvent& event) {
    event = PadEvent{};
    switch (e.type) {
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
          pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        return;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
          SDL_GameControllerClose(it->second);
          pads_.erase(it);
        }
        return;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        event.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? PadEvent::Kind::button_down : PadEvent::Kind::button_up;
        event.button = button_of(e.cbutton.button);
        event.pad = info(e.cbutton.which);
        return;
      case SDL_CONTROLLERAXISMOTION:
        event.kind = PadEvent::Kind::axis;
        for (const auto& a : kAxes) {
          if (a.sdl != e.caxis.axis) continue;
          event.axis = a.axis;
          const float value = std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
          event.value = a.flip ? -value : value;
        }
        event.pad = info(e.caxis.which);
        return;
      default:
        return;
    }
  }

  PadInfo info(SDL_JoystickID id) const {
    PadInfo info;
    if (auto it = pads_.find(id); it != pads_.end()) {
      info.vendor = SDL_GameControllerGetVendor(it->second);
      if (const char* name = SDL_GameControllerName(it->second)) info.name = name;
    }
    return info;
  }

  std::map<SDL_JoystickID, SDL_GameController*> pads_;
};

}  // namespace

std::expected<std::unique_ptr<PadSource>, std::string> open_sdl() {
  // Buttons by position, as the pages expect; SDL must leave the launcher's
  // signals alone and hear the pads while another program has the focus
  // (the sender decides what a press without focus does).
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::unexpected(std::string(SDL_GetError()));
  return std::make_unique<SdlSource>();
}

}  // namespace tolva::gamepad
