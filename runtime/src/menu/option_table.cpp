/*
 * Defines runtime flags and the table of menu rows that binds options to flags. Options() builds
 * the table once, on first use, and BuildTable asks UpscalingChoices which effects present_effect
 * accepts, so that flag has to be registered before the first call. ChoicesOf then narrows the
 * upscaling row on each call, using a support test that SetUpscalingSupport can swap while other
 * threads read it. The mutex guards only that test; the table does not change once built.
 */
#include <array>
#include <cstdio>

#include "menu/options_state.h"

// Registered in this order, before any menu runs.
REX_DEFINE_FLAG(double, frame_rate_limit, 30.0, "Tolva/Graphics",
                "Most frames per second: 30 as on the Xbox 360, 60, 90 or 120; 150 or more removes the limit");
REX_DEFINE_FLAG(bool, motion_blur, true, "Tolva/Graphics",
                "Motion blur (the game's SystemSettings.MotionBlur); read when the game starts",
                .lifecycle(rex::cvar::Lifecycle::kRequiresRestart));
// The allowed names are repeated as the choices of the render_resolution row in BuildTable; keep
// both lists alike, or the menu offers a value this flag does not list.
REX_DEFINE_FLAG(std::string, render_resolution, "auto", "Tolva/Graphics",
                "Resolution the game is drawn at: auto (chosen for this computer), 1280x720 (the Xbox 360's), "
                "1920x1080 (drawn at 3/2 on macOS with gfx = hle, at 2560x1440 and scaled down to the window "
                "on Vulkan), 2560x1440 or 3840x2160. Sets the draw resolution scale and the texture cache "
                "limits when the game starts",
                .allowed({"auto", "1280x720", "1920x1080", "2560x1440", "3840x2160"})
                    .lifecycle(rex::cvar::Lifecycle::kRequiresRestart));
REX_DEFINE_FLAG(std::string, upscaling_preset, "custom", "Tolva/Graphics",
                "Quality preset of the image scaling: custom (render_resolution and present_effect as set), "
                "native, quality, balanced or performance. A preset draws the game at the screen's resolution "
                "divided by 1, 1.5, 1.7 or 2, rounded to the nearest render resolution this build draws (not "
                "1920x1080 off macOS, which Vulkan draws at 2560x1440) and never below 1280x720, and scales it "
                "with AMD FSR 1 (Apple MetalFX on macOS) when that is below the screen's",
                .allowed({"custom", "native", "quality", "balanced", "performance"})
                    .lifecycle(rex::cvar::Lifecycle::kRequiresRestart));
// The slider in BuildTable repeats this range, 0 to 1, in steps of 0.1.
REX_DEFINE_FLAG(double, upscaling_sharpness, 0.0, "Tolva/Graphics",
                "Extra sharpening of the image scaling effects that sharpen (AMD CAS, and AMD FSR 1 with the "
                "FidelityFX SDK), from 0 (the effect's own) to 1 (the most). Sets "
                "present_cas_additional_sharpness and present_fsr_sharpness_reduction",
                .range(0.0, 1.0));
REX_DEFINE_FLAG(double, field_of_view, 80.0, "Tolva/Graphics",
                "Horizontal field of view of the game's base camera, in degrees: 80 (the original), 85, 90, 95 "
                "or 100. Every gameplay camera mode is scaled by field_of_view / 80",
                .range(80.0, 100.0));
REX_DEFINE_FLAG(bool, film_grain, true, "Tolva/Graphics",
                "The game's film grain (UberPostProcessEffect.bEnableImageGrain); applies while the game runs");
REX_DEFINE_FLAG(bool, depth_of_field, true, "Tolva/Graphics",
                "The game's depth of field (SystemSettings.DepthOfField); applies while the game runs");
REX_DEFINE_FLAG(bool, dynamic_shadows, true, "Tolva/Graphics",
                "The game's dynamic shadows (SystemSettings.DynamicShadows); applies while the game runs");
REX_DEFINE_FLAG(bool, ambient_occlusion, false, "Tolva/Graphics",
                "The game's ambient occlusion (SystemSettings.AmbientOcclusion); applies while the game runs. "
                "Off by default on Linux");
REX_DEFINE_FLAG(bool, bloom, true, "Tolva/Graphics",
                "The game's bloom (SystemSettings.Bloom); applies while the game runs");
// No row in BuildTable is bound to this flag.
REX_DEFINE_FLAG(bool, kitobj023, true, "Tolva/Graphics",
                "Video in the Options opens Tolva's own graphics menu; false shows the game's list of rows "
                "instead. Read when the game starts",
                .lifecycle(rex::cvar::Lifecycle::kRequiresRestart));
REX_DEFINE_FLAG(bool, lens_flares, true, "Tolva/Graphics",
                "The game's lens flares (SystemSettings.LensFlares); applies while the game runs");
REX_DEFINE_FLAG(std::string, active_reload_style, "modern", "Tolva/Gameplay",
                "How the HUD shows the active reload: modern (the perfect zone of the bar and the bonus rounds "
                "in gold) or classic (the game's own look); applies while the game runs",
                .allowed({"modern", "classic"}));

namespace tolva::menu {
namespace {

// The choices of the row follow this order, whatever order the flag lists them in.
constexpr std::array<const char*, 4> kUpscalingEffects = {"bilinear", "cas", "fsr", "metalfx"};

std::mutex& UpscalingSupportMutex() {
  static std::mutex mutex;
  return mutex;
}
// Starts out empty, which ChoicesOf takes as no restriction. Touch it only with
// UpscalingSupportMutex held.
UpscalingSupport& UpscalingSupportTest() {
  static UpscalingSupport test;
  return test;
}

// An option's number is its index here, so a row put in the middle renumbers those after it. The
// values fill Option in field order, and the second counts up from 0 within the category. Rows
// with mapping -1 use psids 9106 to 9120, each once.
std::vector<Option> BuildTable() {
  // For bool flags shown as choices, with false at index 0. Being kChoice rows with mapping -1,
  // they get bUsesRawValue=true from RowText, which a kToggle row does not.
  const std::vector<const char*> off_on = {"false", "true"};
  return {
      {kVideoCategory, 0, kCalibrate, nullptr, kAction, 18, 11, {}},
      {kVideoCategory, 1, kFullscreen, "fullscreen", kToggle, 22, 15, {}},
      {kVideoCategory, 2, kFrameRateLimit, "frame_rate_limit", kChoice, 9106, -1, {"30", "60", "90", "120", "150"}},
      {kVideoCategory, 3, kFieldOfView, "field_of_view", kChoice, 9112, -1, {"80", "85", "90", "95", "100"}},
      {kVideoCategory, 4, kAntialiasing, "swap_post_effect", kChoice, 20, 13, {"none", "fxaa", "fxaa_extreme"}},
      {kVideoCategory, 5, kMotionBlur, "motion_blur", kToggle, 21, 14, {}},
      {kVideoCategory, 6, kFilmGrain, "film_grain", kChoice, 9113, -1, off_on},
      {kVideoCategory, 7, kDepthOfField, "depth_of_field", kChoice, 9114, -1, off_on},
      {kVideoCategory, 8, kDynamicShadows, "dynamic_shadows", kChoice, 9115, -1, off_on},
      {kVideoCategory, 9, kAmbientOcclusion, "ambient_occlusion", kChoice, 9116, -1, off_on},
      {kVideoCategory, 10, kBloom, "bloom", kChoice, 9117, -1, off_on},
      {kVideoCategory, 11, kLensFlares, "lens_flares", kChoice, 9118, -1, off_on},
      {kVideoCategory, 12, kAnisotropic, "anisotropic_override", kChoice, 13, 2, {"0", "3", "5"}},
      {kVideoCategory, 13, kUpscalingPreset, "upscaling_preset", kChoice, 9119, -1,
       {"custom", "native", "quality", "balanced", "performance"}},
      {kVideoCategory, 14, kRenderResolution, "render_resolution", kChoice, 9108, -1,
       {"auto", "1280x720", "1920x1080", "2560x1440", "3840x2160"}},
      {kVideoCategory, 15, kUpscaling, "present_effect", kChoice, 9107, -1, UpscalingChoices()},
      {kVideoCategory, 16, kSharpness, "upscaling_sharpness", kSlider, 9109, -1, {}, 0.0f, 1.0f, 0.1f},
      {kVideoCategory, 17, kPerformanceOverlay, "performance_overlay", kChoice, 9110, -1,
       {"off", "fps", "detailed", "advanced"}},
      {kVideoCategory, 18, kPerformanceOverlayPosition, "performance_overlay_position", kChoice, 9111, -1,
       {"top_left", "top_right", "bottom_left", "bottom_right"}},
      {kGameCategory, 0, kActiveReload, "active_reload_style", kChoice, 9120, -1, {"modern", "classic"}},
  };
}

}  // namespace

const std::vector<Option>& Options() {
  static const std::vector<Option> table = BuildTable();
  return table;
}

std::vector<const char*> UpscalingChoices() {
  std::vector<const char*> out;
  const rex::cvar::FlagEntry* entry = rex::cvar::GetFlagInfo("present_effect");
  for (const char* effect : kUpscalingEffects) {
    // Without the flag the list stays empty and ends up as bilinear alone.
    if (!entry) break;
    for (const std::string& allowed : entry->constraints.allowed) {
      if (allowed == effect) {
        // Adds the pointer from kUpscalingEffects, not one into the flag's strings, so it stays
        // valid for the whole run.
        out.push_back(effect);
        break;
      }
    }
  }
  if (out.empty()) out.push_back("bilinear");
  return out;
}

std::vector<const char*> ChoicesOf(const Option& option) {
  if (option.label != kUpscaling) return option.choices;
  // Called without the lock: a support test may take locks of its own.
  const UpscalingSupport test = CurrentUpscalingSupport();
  if (!test) return option.choices;
  // Dropping choices shifts the indexes: if the table has bilinear, cas, fsr and the test accepts
  // only cas, cas moves from 1 to 0. An index is good only for the list it came from.
  std::vector<const char*> out;
  for (const char* choice : option.choices) {
    if (test(choice)) out.push_back(choice);
  }
  // Keeps the row from being empty, even when the test refuses bilinear too.
  if (out.empty()) out.push_back("bilinear");
  return out;
}

std::string FormatFloat(float value) {
  // Room for the largest float: a sign, 39 digits, the point, two decimals and the final zero take
  // 44 bytes.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return buffer;
}

// Returns a copy, so the caller can run the test after the lock is released, and a swap meanwhile
// cannot destroy it.
UpscalingSupport CurrentUpscalingSupport() {
  std::lock_guard lock(UpscalingSupportMutex());
  return UpscalingSupportTest();
}

void SetUpscalingSupport(UpscalingSupport support) {
  // Declared before the lock so that it outlives it. Destroying the old test may run code of its
  // own, and if that called back in here under the lock, the thread would wait on a mutex it
  // already holds.
  UpscalingSupport old;
  {
    std::lock_guard lock(UpscalingSupportMutex());
    old = std::exchange(UpscalingSupportTest(), std::move(support));
  }
  // `old` is released here, outside the lock.
}

}  // namespace tolva::menu
