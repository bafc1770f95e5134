// SDL2's game controller buttons and axes against the reader's own, by
// position; the reader and the virtual pad of the tests share the table.
#pragma once

#include <array>

#include <SDL2/SDL.h>

#include "gamepad/gamepad.h"

namespace tolva::gamepad {

struct SdlButton {
  SDL_GameControllerButton sdl;
  Button button;
};
// Read in both directions: the source looks up the reader's button for an SDL one, and the virtual
// pad the SDL button for the reader's. Each value therefore stands in one row only. A button
// without a row becomes Button::other on the way in and is refused on the way out.
inline constexpr std::array kButtons{
    SdlButton{SDL_CONTROLLER_BUTTON_A, Button::south},
    SdlButton{SDL_CONTROLLER_BUTTON_B, Button::east},
    SdlButton{SDL_CONTROLLER_BUTTON_X, Button::west},
    SdlButton{SDL_CONTROLLER_BUTTON_Y, Button::north},
    SdlButton{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Button::left_shoulder},
    SdlButton{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Button::right_shoulder},
    SdlButton{SDL_CONTROLLER_BUTTON_START, Button::start},
    SdlButton{SDL_CONTROLLER_BUTTON_BACK, Button::back},
    SdlButton{SDL_CONTROLLER_BUTTON_GUIDE, Button::guide},
    SdlButton{SDL_CONTROLLER_BUTTON_LEFTSTICK, Button::left_stick},
    SdlButton{SDL_CONTROLLER_BUTTON_RIGHTSTICK, Button::right_stick},
    SdlButton{SDL_CONTROLLER_BUTTON_DPAD_UP, Button::dpad_up},
    SdlButton{SDL_CONTROLLER_BUTTON_DPAD_DOWN, Button::dpad_down},
    SdlButton{SDL_CONTROLLER_BUTTON_DPAD_LEFT, Button::dpad_left},
    SdlButton{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Button::dpad_right},
};

struct SdlAxis {
  SDL_GameControllerAxis sdl;
  Axis axis;
  bool flip;  // SDL counts down as positive
};
// The vertical sticks flip so that up is positive: SDL gives about -32767 for a stick pushed fully
// up, which scales to -1 and flips to 1. The virtual pad applies the same flag when tilting, so a
// value comes back with its sign.
inline constexpr std::array kAxes{
    SdlAxis{SDL_CONTROLLER_AXIS_LEFTX, Axis::left_x, false},
    SdlAxis{SDL_CONTROLLER_AXIS_LEFTY, Axis::left_y, true},
    SdlAxis{SDL_CONTROLLER_AXIS_RIGHTX, Axis::right_x, false},
    SdlAxis{SDL_CONTROLLER_AXIS_RIGHTY, Axis::right_y, true},
    SdlAxis{SDL_CONTROLLER_AXIS_TRIGGERLEFT, Axis::left_trigger, false},
    SdlAxis{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Axis::right_trigger, false},
};

}  // namespace tolva::gamepad
