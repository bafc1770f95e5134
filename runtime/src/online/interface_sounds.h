#pragma once
// The interface sounds of the Vastrel look, made by synthesis: the port ships
// no samples. Rendering is slow (seconds of additive synthesis), so callers
// render each sound once, ahead of use.
#include <vector>

namespace tolva::kitobj031 {

enum Sound : int {
  kMove = 0,
  kPage = 1,
  kType = 2,
  kAccept = 3,
  kBack = 4,
  kOpen = 5,
  kClose = 6,
  kInvitation = 7,
  kNotice = 8,
  kError = 9,
  kCount = 10,
};

// Interleaved stereo frames (left, right, ...) at 48,000 frames a second.
using Buffer = std::vector<float>;

inline constexpr int kSampleRate = 48000;

// An empty buffer for a value that is not a sound. Deterministic; any thread.
Buffer Make(Sound sound);

}  // namespace tolva::kitobj031
