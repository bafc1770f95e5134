/*
 * Swaps the playback's sounds and output under its mutex, then lets a test pull mixed samples as a
 * device would.
 */
#include "testing/sound_state.h"

#include <mutex>
#include <utility>

#include "online/sound_playback_state.h"

namespace tolva::kitobj034::testing {

void UseSounds(std::array<kitobj031::Buffer, kitobj031::kCount> sounds) {
  std::lock_guard lock(detail::g_playback_mutex);
  detail::g_sounds = std::move(sounds);
  detail::g_preparing.store(true);
  detail::g_made.store(true);
}

void UseOutput(Output* output) {
  std::lock_guard lock(detail::g_playback_mutex);
  detail::g_output = output ? output : &detail::SdlDevice();
}

std::vector<float> Feed(int bytes) {
  if (bytes <= 0) return {};
  // A stereo float frame takes 8 bytes: 20 bytes give 2 frames, so 4 samples.
  std::vector<float> out(static_cast<std::size_t>(bytes) / 8 * 2);
  Mix(out.data(), out.size() / 2);
  return out;
}

std::vector<float> VoiceGains() {
  std::lock_guard lock(detail::g_playback_mutex);
  std::vector<float> gains;
  for (const detail::Voice& v : detail::g_playback.voices) gains.push_back(v.gain);
  return gains;
}

void Reset() {
  {
    // Released before the setters run. Sounds and output set by UseSounds and UseOutput stay in
    // place.
    std::lock_guard lock(detail::g_playback_mutex);
    detail::g_playback = {};
  }
  SetEffectsVolumeReader(nullptr);
  SetSettingStore(nullptr);
}

}  // namespace tolva::kitobj034::testing
