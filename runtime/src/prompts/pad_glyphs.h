#pragma once
// PlayStation pad button glyphs, painted in place of the game's Xbox prompts.
#include <cstdint>
#include <vector>

namespace tolva::prompts {

// The buttons the game prompts for, in Xbox naming.
enum class PadButton : std::uint8_t {
  kA = 0,
  kB = 1,
  kX = 2,
  kY = 3,
  kLeftTrigger = 4,
  kRightTrigger = 5,
  kLeftShoulder = 6,
  kRightShoulder = 7,
  kStart = 8,
  kBack = 9,
  kLeftStick = 10,
  kRightStick = 11,
  kLeftStickPress = 12,
  kRightStickPress = 13,
  kDpadAll = 14,
  kDpadUp = 15,
  kDpadDown = 16,
  kDpadLeft = 17,
  kDpadRight = 18,
  kDpadUpDown = 19,
  kDpadLeftRight = 20,
};

// Only the colours of the four face symbols differ between the models.
enum class PsModel : std::uint8_t { kDualSense = 0, kDualShock4 = 1 };

// width x height RGBA bytes, straight alpha, top row first; transparent for
// a button value above 20.
std::vector<std::uint8_t> DrawPlayStationGlyph(PadButton button, int width, int height, PsModel model);

}  // namespace tolva::prompts
