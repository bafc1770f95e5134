#pragma once
// Ready sounds and a device of the tests' own in place of the rendered sounds
// and the SDL device, for the tests of the sounds' playback.
#include <array>
#include <vector>

#include "online/sound_playback.h"

namespace tolva::kitobj034::testing {

// Puts ready buffers in place of the rendered sounds (marks them made).
void UseSounds(std::array<kitobj031::Buffer, kitobj031::kCount> sounds);
// Null puts back the SDL device. Not owned.
void UseOutput(Output* output);
// The device's fill callback asked for `bytes`: whole stereo frames only.
std::vector<float> Feed(int bytes);
std::vector<float> VoiceGains();
// Forgets voices, the open device, the failed open and the installed hooks.
void Reset();

}  // namespace tolva::kitobj034::testing
