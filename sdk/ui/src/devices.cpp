// The guest's input and audio devices: the keyboard and mouse of the window
// (it arrives with AttachWindow); game controllers and sound are stand-ins
// until their drivers exist.
#include "rex/audio/audio_system.h"
#include "rex/input/input_system.h"
#include "rex/input/keyboard_mouse.h"

namespace rex::input {
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool) {
  auto input = std::make_unique<InputSystem>();
  input->AddDriver(CreateKeyboardMouseDriver(nullptr));
  return input;
}
}  // namespace rex::input

namespace rex::audio::sdl {
std::unique_ptr<AudioSystem> SDLAudioSystem::Create(Dispatcher*) { return std::make_unique<SDLAudioSystem>(); }
}  // namespace rex::audio::sdl
