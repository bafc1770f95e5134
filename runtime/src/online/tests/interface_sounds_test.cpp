#include "online/interface_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tolva::kitobj031 {
namespace {

float Loudest(const Buffer& buffer) {
  float loudest = 0.0f;
  for (float s : buffer) loudest = std::max(loudest, std::fabs(s));
  return loudest;
}

TEST(SoundSynthesis, ValuesThatAreNoSoundGiveNothing) {
  EXPECT_TRUE(Make(kCount).empty());
  EXPECT_TRUE(Make(static_cast<Sound>(11)).empty());
  EXPECT_TRUE(Make(static_cast<Sound>(-1)).empty());
}

struct Case {
  Sound sound;
  float peak;
  double longest_seconds;  // the last note's start + 5 rings of its longest layer, + 1.6 s of tail
};

// Small sounds ring with their halo (ring x3, 20 ms late); large ones with
// their strings (ring x3) under everything.
const Case kCases[] = {
    {kMove, 0.2f, 0.02 + 5 * 0.15 + 1.6},     {kPage, 0.24f, 0.055 + 5 * 0.18 + 1.6},
    {kType, 0.13f, 0.02 + 5 * 0.105 + 1.6},   {kAccept, 0.42f, 0.1 + 5 * 0.96 + 1.6},
    {kBack, 0.28f, 0.02 + 5 * 0.48 + 1.6},    {kOpen, 0.45f, 5 * 1.35 + 1.6},
    {kClose, 0.38f, 5 * 1.05 + 1.6},          {kInvitation, 0.6f, 5 * 2.7 + 1.6},
    {kNotice, 0.5f, 5 * 1.65 + 1.6},          {kError, 0.34f, 0.13 + 5 * 0.84 + 1.6},
};

// One test per sound: the large ones take a while to render.
class EverySound : public ::testing::TestWithParam<Case> {};

TEST_P(EverySound, IsNormalisedStereoWithoutASilentTail) {
  {
    const Case& c = GetParam();
    const Buffer buffer = Make(c.sound);
    ASSERT_FALSE(buffer.empty());
    EXPECT_EQ(buffer.size() % 2, 0u);
    EXPECT_FLOAT_EQ(Loudest(buffer), c.peak);
    const float last = std::max(std::fabs(buffer[buffer.size() - 2]), std::fabs(buffer.back()));
    EXPECT_GE(last, 0.0001f);
    EXPECT_LE(buffer.size() / 2, static_cast<std::size_t>(c.longest_seconds * kSampleRate) + 1);
    for (float s : buffer) ASSERT_TRUE(std::isfinite(s));
  }
}

INSTANTIATE_TEST_SUITE_P(SoundSynthesis, EverySound, ::testing::ValuesIn(kCases));

TEST(SoundSynthesis, RenderingIsDeterministic) {
  EXPECT_EQ(Make(kAccept), Make(kAccept));
  EXPECT_EQ(Make(kClose), Make(kClose));
}

TEST(SoundSynthesis, StartsSilentAndPansAsTheNotesSay) {
  const Buffer move = Make(kMove);
  // The strike's attack ramps from silence.
  EXPECT_FLOAT_EQ(move[0], 0.0f);
  EXPECT_FLOAT_EQ(move[1], 0.0f);
  // kMove sits slightly right: before the 30 ms pre-delay only the dry mix
  // plays, so right over left is tan((1 + 0.1) * pi / 4) exactly.
  const std::size_t frame = 200;
  const double ratio = move[frame * 2 + 1] / move[frame * 2];
  EXPECT_NEAR(ratio, std::tan(1.1 * 3.14159265 / 4.0), 1e-4);
  // kType is centred: both sides equal while the sound is dry.
  const Buffer type = Make(kType);
  for (std::size_t k = 0; k < 1400; ++k) ASSERT_FLOAT_EQ(type[k * 2], type[k * 2 + 1]);
}

}  // namespace
}  // namespace tolva::kitobj031
