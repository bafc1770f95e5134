#pragma once
// The guest audio system (SDL2 audio).
#include <memory>

namespace rex::audio {

// Runs the guest's audio callbacks.
class Dispatcher {};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
};

namespace sdl {
class SDLAudioSystem final : public AudioSystem {
 public:
  static std::unique_ptr<AudioSystem> Create(Dispatcher* dispatcher);
};
}  // namespace sdl

}  // namespace rex::audio
