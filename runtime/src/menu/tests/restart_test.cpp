#include "menu_fixture.h"

namespace tolva::menu::testing {
namespace {

constexpr int kAntialiasingRow = 4;
constexpr int kMotionBlurRow = 5;
constexpr int kBloomRow = 10;
constexpr int kPresetRow = 13;
constexpr int kRenderResolutionRow = 14;
constexpr int kUpscalingRow = 15;
// Menu values of the presets and of the image-scaling choices bilinear, cas, fsr.
constexpr float kCustom = 0, kNative = 1, kQuality = 2, kPerformance = 4;
constexpr float kBilinear = 0, kFsr = 2;

using RestartTracking = OptionsTest;

TEST_F(RestartTracking, OffersARestartOncePerNewCombination) {
  EXPECT_EQ(PcOptionDisplayValue(kAntialiasingRow), 0);  // the menus read "none"
  const struct {
    float antialiasing;
    bool pending, offered;
  } steps[] = {
      {1, true, true},    // fxaa
      {1, true, false},   // closing again offers nothing
      {2, true, true},    // fxaa_extreme
      {0, false, false},  // back to the start
      {2, true, false},   // the combination offered last
      {1, true, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.antialiasing);
    PcOptionStoreValue(kAntialiasingRow, s.antialiasing);
    EXPECT_EQ(PcOptionPendingRestart(kAntialiasingRow), s.pending);
    EXPECT_EQ(PcOptionsCategoryClosed(kVideoCategory), s.offered);
  }
  EXPECT_FALSE(PcOptionsCategoryClosed(kGameCategory));
}

TEST_F(RestartTracking, OptionsOutsideTheRestartSetNeverAskForIt) {
  PcOptionStoreValue(kBloomRow, 0);
  PcOptionStoreValue(kBloomRow, 1);
  PcOptionStoreValue(kBloomRow, 0);
  EXPECT_FALSE(PcOptionPendingRestart(kBloomRow));
  EXPECT_FALSE(PcOptionsCategoryClosed(kVideoCategory));
  EXPECT_FALSE(PcOptionPendingRestart(-1));
  EXPECT_FALSE(PcOptionPendingRestart(20));
}

TEST_F(RestartTracking, AnOptionNeverReadHasNoStartedValue) {
  // Motion blur changed behind the menus' back: it was never read, so it is not pending.
  ASSERT_TRUE(rex::cvar::SetFlagByName("motion_blur", "false"));
  PcOptionStoreValue(kAntialiasingRow, 1);
  EXPECT_TRUE(PcOptionsCategoryClosed(kVideoCategory));
  // Reading it now records its value as the started one.
  EXPECT_FALSE(PcOptionPendingRestart(kMotionBlurRow));
  PcOptionStoreValue(kMotionBlurRow, 1);
  EXPECT_TRUE(PcOptionPendingRestart(kMotionBlurRow));
  EXPECT_TRUE(PcOptionsCategoryClosed(kVideoCategory));
}

TEST_F(RestartTracking, CustomPresetDecidesNothing) {
  SetDisplaysForTesting([] { return std::vector<Display>{{2560, 1440, 1}}; });
  for (int option = -1; option <= 20; ++option) {
    float value = 42;
    EXPECT_FALSE(PcOptionDecidedByPreset(option, value)) << option;
    EXPECT_EQ(value, 42);
  }
  UseSettingsFile();
  PcOptionsLeavePreset();
  EXPECT_FALSE(std::filesystem::exists(settings()));
}

TEST_F(RestartTracking, PresetsDecideResolutionAndScaling) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("fullscreen", "true"));
  const struct {
    const char* preset;
    int screen_height;
    const char* offered;  // image scaling the computer offers: "" all
    float resolution, scaling;
  } cases[] = {
      {"native", 1440, "", 3, kBilinear},
      {"performance", 2160, "", 1, kFsr},
      {"quality", 2160, "", 3, kFsr},
      {"performance", 2160, "bilinear", 1, kBilinear},  // fsr not offered: its own value
      {"native", 0, "", 0, kBilinear},                  // no known screen: both keep their own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + std::to_string(c.screen_height));
    Reset();
    ASSERT_TRUE(rex::cvar::SetFlagByName("fullscreen", "true"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("upscaling_preset", c.preset));
    const int height = c.screen_height;
    SetDisplaysForTesting([height] {
      return height ? std::vector<Display>{{height * 16 / 9, height, 1}} : std::vector<Display>{};
    });
    if (*c.offered) {
      const std::string offered = c.offered;
      SetUpscalingSupport([offered](const std::string& e) { return e == offered; });
    }
    float value = -1;
    EXPECT_TRUE(PcOptionDecidedByPreset(kRenderResolutionRow, value));
    EXPECT_EQ(value, c.resolution);
    value = -1;
    EXPECT_TRUE(PcOptionDecidedByPreset(kUpscalingRow, value));
    EXPECT_EQ(value, c.scaling);
    value = -1;
    EXPECT_FALSE(PcOptionDecidedByPreset(kAntialiasingRow, value));
    EXPECT_EQ(value, -1);
  }
}

TEST_F(RestartTracking, LeavingAPresetKeepsWhatItPicked) {
  UseSettingsFile();
  ASSERT_TRUE(rex::cvar::SetFlagByName("fullscreen", "true"));
  SetDisplaysForTesting([] { return std::vector<Display>{{3840, 2160, 1}}; });
  PcOptionStoreValue(kPresetRow, kPerformance);
  // Unchanged values are written too.
  PcOptionsLeavePreset();
  EXPECT_EQ(rex::cvar::GetFlagByName("render_resolution"), "1280x720");
  EXPECT_EQ(rex::cvar::GetFlagByName("present_effect"), "fsr");
  EXPECT_EQ(rex::cvar::GetFlagByName("upscaling_preset"), "custom");
  EXPECT_EQ(Read(settings()),
            "upscaling_preset = \"custom\"\nrender_resolution = \"1280x720\"\npresent_effect = \"fsr\"\n");
  EXPECT_TRUE(log_.Contains("[Tolva options] The upscaling preset becomes custom, from what performance picked"));

  // Native on a screen it draws at keeps the scaling as it was, and still writes it.
  std::filesystem::remove(settings());
  PcOptionStoreValue(kUpscalingRow, kBilinear);
  PcOptionStoreValue(kPresetRow, kNative);
  PcOptionsLeavePreset();
  EXPECT_EQ(rex::cvar::GetFlagByName("render_resolution"), "3840x2160");
  EXPECT_EQ(Read(settings()),
            "present_effect = \"bilinear\"\nupscaling_preset = \"custom\"\nrender_resolution = \"3840x2160\"\n");
  EXPECT_EQ(PcOptionDisplayValue(kPresetRow), kCustom);
  (void)kQuality;
}

}  // namespace
}  // namespace tolva::menu::testing
