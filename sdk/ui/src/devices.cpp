// Stand-ins for the guest's input and audio devices until their drivers
// exist: the input system keeps its window and activity test, audio is silent.
#include "rex/audio/audio_system.h"
#include "rex/input/input_system.h"

namespace rex::input {
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool) { return std::make_unique<InputSystem>(); }
}  // namespace rex::input

namespace rex::audio::sdl {
std::unique_ptr<AudioSystem> SDLAudioSystem::Create(Dispatcher*) { return std::make_unique<SDLAudioSystem>(); }
}  // namespace rex::audio::sdl
