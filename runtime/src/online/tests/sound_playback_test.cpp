/*
 * Tests the mixer behind the menu and notice sounds with known samples and a fake device. Play
 * works out a gain from the volumes, opens the device when first needed and adds a voice; Feed
 * stands for the device asking for bytes and mixes the voices into floats. The mixer, its hooks
 * and the volume flags are global, so the fixture resets them around each test.
 */
#include "online/sound_playback.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include "rex/sdk_flags.h"
#include "rex/testing/log_capture.h"
#include "testing/sound_state.h"

namespace tolva::kitobj034 {
namespace {

using kitobj031::Buffer;

// Counts the calls, so tests can tell how often the mixer opened, locked or closed the device. A
// negative fail_stage opens normally; another value is reported as the stage that failed.
class FakeOutput final : public Output {
 public:
  bool Open(int& stage, std::string& error) override {
    ++opens;
    if (fail_stage < 0) return true;
    stage = fail_stage;
    error = "no such device";
    return false;
  }
  void Lock() override { ++locks; }
  void Unlock() override { ++unlocks; }
  void Close() override { ++closes; }

  int fail_stage = -1;
  int opens = 0;
  int locks = 0;
  int unlocks = 0;
  int closes = 0;
};

// Every sound a short ramp of its own length, so mixes are easy to follow.
std::array<Buffer, kitobj031::kCount> RampSounds() {
  std::array<Buffer, kitobj031::kCount> sounds;
  for (int s = 0; s < kitobj031::kCount; ++s) {
    // Sound number s lasts 4 + s stereo frames. Left and right differ in size and sign, so swapped
    // channels or a slip by one sample would show in the mix.
    for (int f = 0; f < 4 + s; ++f) {
      sounds[s].push_back(0.5f);
      sounds[s].push_back(-0.25f);
    }
  }
  return sounds;
}

class SoundPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::Reset();
    testing::UseSounds(RampSounds());
    testing::UseOutput(&output_);
    FLAGS_vastrel_menu_volume_storage_() = 10;
    FLAGS_vastrel_notice_volume_storage_() = 10;
    FLAGS_audio_mute_storage_() = false;
  }
  void TearDown() override {
    testing::Reset();
    // output_ dies with the fixture, so the mixer must let go of the pointer here.
    testing::UseOutput(nullptr);
    FLAGS_vastrel_menu_volume_storage_() = 10;
    FLAGS_vastrel_notice_volume_storage_() = 10;
  }

  static void EffectsVolume(float value) {
    SetEffectsVolumeReader([value](std::uint32_t& bits) {
      // The profile holds settings as 32 raw bits, so the float is passed by its bit pattern: 0.5
      // goes in as 0x3F000000, not as a converted integer.
      bits = std::bit_cast<std::uint32_t>(value);
      return true;
    });
  }

  FakeOutput output_;
};

TEST_F(SoundPlayback, GroupsAndClampedVolumes) {
  EXPECT_EQ(GroupOf(kitobj031::kInvitation), kNotices);
  EXPECT_EQ(GroupOf(kitobj031::kNotice), kNotices);
  EXPECT_EQ(GroupOf(kitobj031::kError), kMenu);
  EXPECT_EQ(GroupOf(kitobj031::kMove), kMenu);

  FLAGS_vastrel_menu_volume_storage_() = -3;
  FLAGS_vastrel_notice_volume_storage_() = 25;
  // The flags can hold whatever a settings file says; the range 0 to 10 is enforced on reading.
  EXPECT_EQ(Volume(kMenu), 0);
  EXPECT_EQ(Volume(kNotices), 10);
}

TEST_F(SoundPlayback, SetVolumeStoresTheClampedDecimalText) {
  std::vector<std::tuple<std::string, std::string, bool>> stored;
  SetSettingStore([&](const std::string& name, const std::string& value, bool quoted) {
    stored.emplace_back(name, value, quoted);
  });
  // Clamped before it is stored: 12 arrives as 10 and -1 as 0. The false says the value is written
  // without quotes, as a number.
  SetVolume(kNotices, 12);
  SetVolume(kMenu, -1);
  SetVolume(kMenu, 7);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], std::make_tuple(std::string("vastrel_notice_volume"), std::string("10"), false));
  EXPECT_EQ(stored[1], std::make_tuple(std::string("vastrel_menu_volume"), std::string("0"), false));
  EXPECT_EQ(stored[2], std::make_tuple(std::string("vastrel_menu_volume"), std::string("7"), false));
}

TEST_F(SoundPlayback, WithoutAStoreTheFlagIsSetAtOnce) {
  SetVolume(kMenu, 4);
  EXPECT_EQ(FLAGS_vastrel_menu_volume_storage_(), 4);
  EXPECT_EQ(Volume(kMenu), 4);
}

TEST_F(SoundPlayback, GainFollowsEffectsAndGroupVolumes) {
  struct Case {
    bool readable;
    float effects;
    int menu;
    float gain;
  };
  const Case cases[] = {
      {true, 0.5f, 5, 0.1375f},      // 0.55 x 0.5 x 5/10
      {false, 0.0f, 5, 0.275f},      // unreadable: full effects volume
      {true, 2.0f, 10, 0.55f},       // clamped to 1
      {true, std::numeric_limits<float>::quiet_NaN(), 10, 0.55f},
  };
  for (const Case& c : cases) {
    // Drops the voice of the case before, so exactly one gain is left to check.
    testing::Reset();
    FLAGS_vastrel_menu_volume_storage_() = c.menu;
    if (c.readable)
      EffectsVolume(c.effects);
    else
      SetEffectsVolumeReader([](std::uint32_t&) { return false; });
    Play(kitobj031::kAccept);
    const std::vector<float> gains = testing::VoiceGains();
    ASSERT_EQ(gains.size(), 1u);
    // The NaN case ends at full volume. Comparisons with NaN are false, so an ordinary clamp could
    // let it through into every sample.
    EXPECT_FLOAT_EQ(gains[0], c.gain);
  }
}

TEST_F(SoundPlayback, SkippedWhenMutedSilentOrNoSound) {
  FLAGS_audio_mute_storage_() = true;
  Play(kitobj031::kAccept);
  FLAGS_audio_mute_storage_() = false;
  FLAGS_vastrel_notice_volume_storage_() = 0;
  Play(kitobj031::kInvitation);
  // The notice volume set to 0 above does not touch the menu group, so it takes the effects volume
  // to silence kAccept.
  EffectsVolume(0.0f);
  Play(kitobj031::kAccept);
  Play(kitobj031::kCount);
  EXPECT_TRUE(testing::VoiceGains().empty());
  // Nothing audible was asked for, so the device must not even have been opened.
  EXPECT_EQ(output_.opens, 0);
}

TEST_F(SoundPlayback, MovesRestartWhileAcceptsOverlap) {
  Play(kitobj031::kMove);
  Play(kitobj031::kMove);
  // A second kMove replaces the first, so quick steps through a menu do not pile up; each kAccept
  // adds a voice, which makes three.
  EXPECT_EQ(testing::VoiceGains().size(), 1u);
  Play(kitobj031::kAccept);
  Play(kitobj031::kAccept);
  EXPECT_EQ(testing::VoiceGains().size(), 3u);
  EXPECT_EQ(output_.opens, 1);
  // Once open, each sound takes the device's lock first.
  EXPECT_EQ(output_.locks, 3);
  // Four sounds were played: the first opened the device, the other three locked it, and each lock
  // was released.
  EXPECT_EQ(output_.unlocks, 3);
}

TEST_F(SoundPlayback, FeedMixesWholeFramesAndDropsFinishedVoices) {
  // kMove is 4 frames of (0.5, -0.25) at gain 0.55.
  Play(kitobj031::kMove);
  // 1001 - 976 = 25 bytes. A stereo frame of floats takes 8, so three frames come out, six
  // samples, and the odd byte is left alone.
  const std::vector<float> first = testing::Feed(1001 - 8 * 122);  // 3 frames and 1 byte
  ASSERT_EQ(first.size(), 6u);
  for (std::size_t i = 0; i < first.size(); i += 2) {
    EXPECT_FLOAT_EQ(first[i], 0.5f * 0.55f);
    EXPECT_FLOAT_EQ(first[i + 1], -0.25f * 0.55f);
  }
  // 16 bytes are two frames: the fourth and last of kMove, then silence. The voice is gone after
  // that.
  const std::vector<float> second = testing::Feed(16);
  EXPECT_FLOAT_EQ(second[0], 0.5f * 0.55f);
  EXPECT_FLOAT_EQ(second[2], 0.0f);  // the sound ended after its fourth frame
  EXPECT_TRUE(testing::VoiceGains().empty());
  EXPECT_EQ(testing::Feed(1001).size(), 250u);  // 125 frames of silence
  EXPECT_TRUE(testing::Feed(0).empty());
}

TEST_F(SoundPlayback, TheMixNeverLeavesTheUnitRange) {
  std::array<Buffer, kitobj031::kCount> loud;
  for (Buffer& b : loud) b.assign(8, 1.0f);
  testing::UseSounds(loud);
  // Four voices of 1.0 at gain 0.55 add up to 2.2, which has to be held at 1. The 32 bytes fed are
  // the four frames of the sound.
  for (int i = 0; i < 4; ++i) Play(kitobj031::kAccept);
  for (float s : testing::Feed(32)) EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST_F(SoundPlayback, AFailedOpenLogsOnceAndSilencesLaterSounds) {
  output_.fail_stage = 1;
  rex::testing::ScopedLogCapture log;
  Play(kitobj031::kAccept);
  Play(kitobj031::kAccept);
  // The failure is remembered: the second Play neither tries the device again nor logs again.
  EXPECT_EQ(output_.opens, 1);
  EXPECT_TRUE(testing::VoiceGains().empty());
  int warnings = 0;
  for (const std::string& text : log.texts())
    if (text.find("Vastrel's sounds are off: no audio device (no such device)") != std::string::npos) ++warnings;
  // The message is made from both results of Open: stage 1 reads as no audio device, and the error
  // text follows in brackets.
  EXPECT_EQ(warnings, 1);
}

TEST_F(SoundPlayback, ShutdownStopsSoundsAndALaterPlayOpensAgain) {
  Play(kitobj031::kAccept);
  Shutdown();
  EXPECT_EQ(output_.closes, 1);
  EXPECT_TRUE(testing::VoiceGains().empty());
  Shutdown();
  // With nothing open, another Shutdown must not close the device a second time.
  EXPECT_EQ(output_.closes, 1);
  Play(kitobj031::kAccept);
  // Unlike a failed open, a shutdown does not silence later sounds.
  EXPECT_EQ(output_.opens, 2);
  EXPECT_EQ(testing::VoiceGains().size(), 1u);
}

}  // namespace
}  // namespace tolva::kitobj034
