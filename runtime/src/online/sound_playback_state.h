#pragma once
// The state of the sounds' playback (sound_playback.cpp), which its tests put
// ready sounds and a device of their own into.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "online/sound_playback.h"

namespace tolva::kitobj034::detail {

// Never destroyed: the rendering thread is detached and may still run at exit.
extern std::array<kitobj031::Buffer, kitobj031::kCount>& g_sounds;
extern std::atomic<bool> g_made;  // g_sounds is rendered
extern std::atomic<bool> g_preparing;

struct Voice {
  const kitobj031::Buffer* buffer;
  std::size_t frame;
  float gain;
};
// What plays on the device, behind g_playback_mutex (which the device's fill
// callback takes while it mixes).
struct Playback {
  bool open = false;
  bool failed = false;  // the device did not open; no sound is tried again
  std::vector<Voice> voices;
  std::vector<float> mix;
};
extern std::mutex g_playback_mutex;
extern Playback g_playback;
// The device the mix plays on; never null.
extern Output* g_output;
// The SDL2 device, the one played on unless a test puts its own.
Output& SdlDevice();

}  // namespace tolva::kitobj034::detail
