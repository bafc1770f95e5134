// The sound playback and the overlay's volumes on the game's own services:
// the effects volume read from the player's profile, the volume written by
// the settings writer, and the levels the mixer hands the device.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include <unistd.h>

#include "game_services_fake.h"
#include "menu/settings_writer.h"
#include "online/menu_input.h"
#include "online/sound_playback.h"
#include "online/vastrel_overlay.h"
#include "rex/testing/fake_vastrel.h"
#include "testing/sound_state.h"

namespace tolva {
namespace {

class NoDevice final : public kitobj034::Output {
 public:
  bool Open(int&, std::string&) override { return true; }
  void Lock() override {}
  void Unlock() override {}
  void Close() override {}
};

TEST(GameHooks, TheEffectsVolumeAndTheStoredGroupVolumeSetTheMixersLevels) {
  NoDevice device;
  kitobj034::testing::Reset();
  std::array<kitobj031::Buffer, kitobj031::kCount> sounds;
  for (auto& sound : sounds) sound.assign(64, 0.8f);  // 32 stereo frames at 0.8
  kitobj034::testing::UseSounds(sounds);
  kitobj034::testing::UseOutput(&device);
  rex::cvar::SetFlagByName("vastrel_menu_volume", "10");
  online::InstallGameHooks();
  online::testing::SetProfileSetting(42, std::bit_cast<std::uint32_t>(0.5f));

  // The settings tab's left step: 9 of 10, written through the settings writer.
  const auto config = std::filesystem::temp_directory_path() / ("game_hooks_" + std::to_string(getpid()) + ".toml");
  menu::SetPcOptionsConfigPath(config);
  rex::testing::FakeVastrel fake;
  VastrelOverlay overlay(nullptr, nullptr, nullptr, 1, VastrelOverlay::Page::kSettings, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
  overlay.Update({.horizontal = -1});
  menu::FlushSettings();  // the writer saves it on its own thread
  EXPECT_EQ(menu::ReadTomlValue(config, "vastrel_menu_volume"), "9");
  EXPECT_EQ(kitobj034::Volume(kitobj034::kMenu), 9);
  menu::SetPcOptionsConfigPath({});
  std::filesystem::remove(config);

  kitobj034::testing::Feed(8 * 64);  // what was playing is gone
  kitobj034::Play(kitobj031::kMove);
  const std::vector<float> mix = kitobj034::testing::Feed(8 * 4);
  ASSERT_EQ(mix.size(), 8u);
  for (float sample : mix) EXPECT_NEAR(sample, 0.8f * 0.55f * 0.5f * 0.9f, 1e-5f);

  // Unreadable yet (no player): full effects volume.
  online::testing::SetProfileSetting(42, std::nullopt);
  kitobj034::testing::Feed(8 * 64);
  kitobj034::Play(kitobj031::kMove);
  for (float sample : kitobj034::testing::Feed(8 * 2)) EXPECT_NEAR(sample, 0.8f * 0.55f * 0.9f, 1e-5f);

  rex::cvar::SetFlagByName("vastrel_menu_volume", "10");
  kitobj034::testing::Reset();
  kitobj034::testing::UseOutput(nullptr);
}

}  // namespace
}  // namespace tolva
