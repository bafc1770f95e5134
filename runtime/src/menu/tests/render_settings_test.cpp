/*
 * Checks how the graphics flags chosen by the player turn into the lower-level flags that the
 * renderer reads. Most tests set the input flags, call one Apply function and then compare the
 * derived flags and often the log line. Flags, displays and the log are shared between the cases
 * of a test, so a case resets or overwrites what it depends on. Tests that unregister a flag
 * register it again before they end.
 */
#include "menu/options_state.h"
#include "menu_fixture.h"

namespace tolva::menu::testing {
namespace {

using RenderSettings = OptionsTest;

TEST_F(RenderSettings, FrameRateLimitSetsVsyncAndTheBlankRate) {
  // Below the unlimited range the blank rate is twice the limit: 120 gives 240. The limit is first
  // rounded and raised to at least 30, so 89.6 becomes 90 with a rate of 180, and 10 becomes 30
  // with a rate of 60. From 150 up, vsync is off and the rate stays at 60.
  const struct {
    const char* limit;
    const char* vsync;
    const char* vblank;
    const char* log;
  } cases[] = {
      {"150", "false", "60", "[Tolva options] Frame rate not limited"},
      {"1000", "false", "60", "[Tolva options] Frame rate not limited"},
      {"120", "true", "240", "[Tolva options] Frame rate limited to 120 (240 vertical blanks per second)"},
      {"10", "true", "60", "[Tolva options] Frame rate limited to 30 (60 vertical blanks per second)"},
      {"89.6", "true", "180", "[Tolva options] Frame rate limited to 90 (180 vertical blanks per second)"},
      {"30", "true", "60", "[Tolva options] Frame rate limited to 30 (60 vertical blanks per second)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Without this, vsync and the blank rate written for one case would still be set in the next
    // and could hide a flag that was not written.
    Reset();
    log_.sink().clear();
    ASSERT_TRUE(rex::cvar::SetFlagByName("frame_rate_limit", c.limit));
    ApplyFrameRateLimit();
    EXPECT_EQ(rex::cvar::GetFlagByName("vsync"), c.vsync);
    EXPECT_EQ(rex::cvar::GetFlagByName("guest_vblank_rate"), c.vblank);
    EXPECT_EQ(log_.texts(), std::vector<std::string>{c.log});
  }
}

TEST_F(RenderSettings, SharpnessReachesBothScalingEffects) {
  // Sharpness is held to 0 to 1 and passed to CAS as it is. FSR takes a reduction, which runs the
  // other way: 0.2 * (1 - 0.35) = 0.13, so full sharpness gives 0 and none gives 0.2.
  const struct {
    double sharpness;
    const char* cas;
    const char* fsr;
  } cases[] = {{0.35, "0.350000", "0.130000"}, {2, "1.000000", "0.000000"}, {0, "0.000000", "0.200000"},
               {-1, "0.000000", "0.200000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sharpness);
    FLAGS_upscaling_sharpness_storage_() = c.sharpness;  // hand-edited values out of range
    ApplyUpscalingSharpness(false);
    EXPECT_EQ(rex::cvar::GetFlagByName("present_cas_additional_sharpness"), c.cas);
    EXPECT_EQ(rex::cvar::GetFlagByName("present_fsr_sharpness_reduction"), c.fsr);
  }
}

TEST_F(RenderSettings, SharpnessHandlerRunsOnlyWhenAsked) {
  int calls = 0;
  SetSharpnessChangedHandler([&] {
    ++calls;
    // The handler may use the options itself.
    PcOptionDisplayValue(16);
  });
  ApplyUpscalingSharpness(false);
  EXPECT_EQ(calls, 0);
  ApplyUpscalingSharpness(true);
  EXPECT_EQ(calls, 1);
  // Storing a value for row 16 has to notify the handler by itself, without a separate call to
  // apply it.
  PcOptionStoreValue(16, 0.5f);
  EXPECT_EQ(calls, 2);
  // Passing null removes the handler. It also has to go because it refers to the local counter of
  // this test.
  SetSharpnessChangedHandler(nullptr);
  ApplyUpscalingSharpness(true);
  EXPECT_EQ(calls, 2);
}

TEST_F(RenderSettings, SkipsAMissingFsrSharpnessFlag) {
  // Copies the entry before it is unregistered, since the copy is needed to put the flag back at
  // the end.
  const rex::cvar::FlagEntry original = *rex::cvar::GetFlagInfo("present_fsr_sharpness_reduction");
  rex::cvar::UnregisterFlag("present_fsr_sharpness_reduction");
  FLAGS_upscaling_sharpness_storage_() = 0.5;
  ApplyUpscalingSharpness(true);
  // The missing FSR flag must not keep the CAS value from being set.
  EXPECT_EQ(rex::cvar::GetFlagByName("present_cas_additional_sharpness"), "0.500000");
  ASSERT_TRUE(rex::cvar::RegisterFlag(original));
}

TEST_F(RenderSettings, PresetsPickTheNearestRenderResolution) {
  // The presets choose among 1280x720, 2560x1440 and 3840x2160. A height of 1080 lies midway
  // between 720 and 1440 and goes to the lower one, even for native. Screens above 2160 stop at
  // 3840x2160.
  const struct {
    int height;
    const char* native;
    const char* quality;
    const char* balanced;
    const char* performance;
  } cases[] = {
      {1080, "1280x720", "1280x720", "1280x720", "1280x720"},
      {1440, "2560x1440", "1280x720", "1280x720", "1280x720"},
      {2160, "3840x2160", "2560x1440", "2560x1440", "1280x720"},
      {720, "1280x720", "1280x720", "1280x720", "1280x720"},
      {4320, "3840x2160", "3840x2160", "3840x2160", "3840x2160"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(detail::PresetRenderResolution("native", c.height), c.native);
    EXPECT_EQ(detail::PresetRenderResolution("quality", c.height), c.quality);
    EXPECT_EQ(detail::PresetRenderResolution("balanced", c.height), c.balanced);
    EXPECT_EQ(detail::PresetRenderResolution("performance", c.height), c.performance);
    // An unknown preset name behaves like native.
    EXPECT_EQ(detail::PresetRenderResolution("anything", c.height), c.native);
  }
}

TEST_F(RenderSettings, ScreenSizeComesFromTheWindowOrTheChosenDisplay) {
  // The third number is the display's scale: 1280x800 at scale 2 counts as 2560x1600 pixels.
  SetDisplaysForTesting([] {
    return std::vector<Display>{{1920, 1080, 1}, {1280, 800, 2}};
  });
  // A window's own size counts only when it is not full screen and its width is not 0. Otherwise a
  // display decides: monitor 2 is the second in the list, while 0, -1 and the absent 3 mean the
  // first.
  const struct {
    const char* fullscreen;
    const char* width;
    const char* height;
    const char* monitor;
    std::pair<int, int> size;
  } cases[] = {
      {"false", "1600", "900", "0", {1600, 900}},
      {"false", "0", "900", "0", {1920, 1080}},
      {"true", "1600", "900", "0", {1920, 1080}},
      {"true", "1600", "900", "2", {2560, 1600}},
      {"true", "1600", "900", "3", {1920, 1080}},
      {"true", "1600", "900", "-1", {1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fullscreen) + c.monitor);
    ASSERT_TRUE(rex::cvar::SetFlagByName("fullscreen", c.fullscreen));
    ASSERT_TRUE(rex::cvar::SetFlagByName("window_width", c.width));
    ASSERT_TRUE(rex::cvar::SetFlagByName("window_height", c.height));
    ASSERT_TRUE(rex::cvar::SetFlagByName("monitor", c.monitor));
    EXPECT_EQ(detail::ScreenSize(), c.size);
  }
  // With full screen still on from the last case and no display to ask, the size is reported as 0
  // by 0, which stands for unknown.
  SetDisplaysForTesting([] { return std::vector<Display>{}; });
  EXPECT_EQ(detail::ScreenSize(), (std::pair<int, int>{0, 0}));
}

TEST_F(RenderSettings, RenderResolutionSetsScaleAndTextureMemory) {
  // The scale is relative to 1280x720: 1920x1080 is 3/2 and 3840x2160 is 3/1. Texture memory
  // doubles from 384 to 768 MB above scale 1, and the hard limit is twice the soft one. A preset
  // picks fsr only when it renders below the screen size. The last case needs full screen, because
  // a window would supply a size of its own.
  const struct {
    const char* fullscreen;
    const char* resolution;
    const char* preset;
    int screen_height;
    const char* scale;
    const char* denominator;
    const char* soft;
    const char* hard;
    const char* effect;
    const char* log;
  } cases[] = {
      {"false", "1920x1080", "custom", 0, "3", "2", "768", "1536", "bilinear",
       "[Tolva options] Render resolution 1920x1080: 1920x1080 (scale 3/2, texture memory 768 MB)"},
      {"false", "auto", "custom", 0, "1", "1", "384", "768", "bilinear",
       "[Tolva options] Render resolution auto: 1280x720 (scale 1/1, texture memory 384 MB)"},
      {"false", "3840x2160", "custom", 0, "3", "1", "768", "1536", "bilinear",
       "[Tolva options] Render resolution 3840x2160: 3840x2160 (scale 3/1, texture memory 768 MB)"},
      {"true", "auto", "performance", 2160, "1", "1", "384", "768", "fsr",
       "[Tolva options] Upscaling preset performance for a 3840x2160 screen: render resolution 1280x720, image "
       "scaling fsr"},
      {"true", "auto", "native", 1440, "2", "1", "768", "1536", "bilinear",
       "[Tolva options] Upscaling preset native for a 2560x1440 screen: render resolution 2560x1440, image "
       "scaling bilinear"},
      // A 1280x720 window, not full screen: its own height decides.
      {"false", "3840x2160", "quality", 0, "1", "1", "384", "768", "bilinear",
       "[Tolva options] Upscaling preset quality for a 1280x720 screen: render resolution 1280x720, image "
       "scaling bilinear"},
      {"true", "2560x1440", "balanced", 0, "2", "1", "768", "1536", "bilinear",
       "[Tolva options] Upscaling preset balanced: the screen size is unknown, using render_resolution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.resolution) + " " + c.preset);
    Reset();
    log_.sink().clear();
    ASSERT_TRUE(rex::cvar::SetFlagByName("fullscreen", c.fullscreen));
    ASSERT_TRUE(rex::cvar::SetFlagByName("render_resolution", c.resolution));
    ASSERT_TRUE(rex::cvar::SetFlagByName("upscaling_preset", c.preset));
    const int height = c.screen_height;
    // The width follows from a 16:9 shape: 2160 * 16 / 9 = 3840. Height 0 means no display at all.
    // The height is captured by value, so the function does not depend on the loop variable.
    SetDisplaysForTesting([height] {
      return height ? std::vector<Display>{{height * 16 / 9, height, 1}} : std::vector<Display>{};
    });
    ApplyRenderResolution();
    EXPECT_EQ(rex::cvar::GetFlagByName("draw_resolution_scale_x"), c.scale);
    EXPECT_EQ(rex::cvar::GetFlagByName("draw_resolution_scale_y"), c.scale);
    EXPECT_EQ(rex::cvar::GetFlagByName("draw_resolution_scale_denominator"), c.denominator);
    EXPECT_EQ(rex::cvar::GetFlagByName("texture_cache_memory_limit_soft"), c.soft);
    EXPECT_EQ(rex::cvar::GetFlagByName("texture_cache_memory_limit_hard"), c.hard);
    EXPECT_EQ(rex::cvar::GetFlagByName("present_effect"), c.effect);
    EXPECT_EQ(rex::cvar::GetFlagByName("render_resolution"), c.resolution);  // the flag itself stays
    EXPECT_TRUE(log_.Contains(c.log)) << c.log;
    // The derived flags are to be applied without leaving any flag marked as waiting for a
    // restart.
    EXPECT_TRUE(rex::cvar::PendingRestartFlags().empty());
  }
}

TEST_F(RenderSettings, WarnsOfEachRefusedRenderFlag) {
  const rex::cvar::FlagEntry original = *rex::cvar::GetFlagInfo("draw_resolution_scale_y");
  rex::cvar::UnregisterFlag("draw_resolution_scale_y");
  ASSERT_TRUE(rex::cvar::SetFlagByName("render_resolution", "2560x1440"));
  ApplyRenderResolution();
  EXPECT_TRUE(log_.Contains("[Tolva options] Cannot set draw_resolution_scale_y = 2 for the render resolution"));
  // The memory limit still has to be set after one scale flag was refused: a refusal is logged and
  // the remaining flags are handled.
  EXPECT_EQ(rex::cvar::GetFlagByName("texture_cache_memory_limit_hard"), "1536");
  ASSERT_TRUE(rex::cvar::RegisterFlag(original));
}

TEST_F(RenderSettings, GraphicsMenuChoiceIsTakenOnce) {
  const bool first = UseGraphicsMenu();
  EXPECT_TRUE(first);  // the flag's default
  // Flips the flag after the first call. The answer must stay the same, so the menu choice cannot
  // change while the program runs.
  ASSERT_TRUE(rex::cvar::SetFlagByName("kitobj023", first ? "false" : "true"));
  EXPECT_EQ(UseGraphicsMenu(), first);
  ApplyPresentMode();
}

}  // namespace
}  // namespace tolva::menu::testing
