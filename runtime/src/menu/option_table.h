#pragma once
// The port's PC options: the rows it adds to the game's options scene, each
// bound to a runtime flag whose name is also its key in the settings file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rex/cvar.h"

REX_DECLARE_FLAG(double, frame_rate_limit);
REX_DECLARE_FLAG(bool, motion_blur);
REX_DECLARE_FLAG(std::string, render_resolution);
REX_DECLARE_FLAG(std::string, upscaling_preset);
REX_DECLARE_FLAG(double, upscaling_sharpness);
REX_DECLARE_FLAG(double, field_of_view);
REX_DECLARE_FLAG(bool, film_grain);
REX_DECLARE_FLAG(bool, depth_of_field);
REX_DECLARE_FLAG(bool, dynamic_shadows);
REX_DECLARE_FLAG(bool, ambient_occlusion);
REX_DECLARE_FLAG(bool, bloom);
REX_DECLARE_FLAG(bool, kitobj023);
REX_DECLARE_FLAG(bool, lens_flares);
REX_DECLARE_FLAG(std::string, active_reload_style);

namespace tolva::menu {

enum Kind : std::int32_t { kAction = 0, kToggle = 1, kChoice = 2, kSlider = 3 };

enum Label : std::int32_t {
  kCalibrate,
  kFullscreen,
  kFrameRateLimit,
  kAntialiasing,
  kMotionBlur,
  kMouseSensitivity,
  kAnisotropic,
  kUpscaling,
  kRenderResolution,
  kSharpness,
  kLocalCoop,
  kPerformanceOverlay,
  kPerformanceOverlayPosition,
  kFieldOfView,
  kFilmGrain,
  kDepthOfField,
  kDynamicShadows,
  kAmbientOcclusion,
  kBloom,
  kLensFlares,
  kUpscalingPreset,
  kActiveReload,
  kCount,
};

struct Option {
  std::int32_t category;
  std::int32_t row;  // among this table's rows of the category, from 0
  Label label;
  const char* cvar;  // null for an action
  Kind kind;
  std::int32_t psid;
  std::int32_t mapping;  // the game's value mapping replaced for the row; -1 for none
  std::vector<const char*> choices;
  float slider_min = 0;
  float slider_max = 0;
  float slider_step = 0;
};

inline constexpr int kGameCategory = 0;
inline constexpr int kVideoCategory = 1;
inline constexpr int kControllerCategory = 4;
inline constexpr int kKeyboardMouseCategory = 5;
inline constexpr int kLocalCoopCategory = 6;
inline constexpr int kConnectionCategory = 7;
inline constexpr int kGameOwnRows = 4;
inline constexpr int kCalibrateRow = 0;
inline constexpr float kFrameRateUnlimited = 150.0f;

struct PcOptionInfo {
  std::string label;
  std::string help;
  std::vector<std::string> values;
  bool slider = false;
  float slider_min = 0;
  float slider_max = 0;
  float slider_step = 0;
  bool action = false;
};

// The twenty rows; the option number is the index.
const std::vector<Option>& Options();
// The choices the row offers on this computer; never empty for a kChoice row.
std::vector<const char*> ChoicesOf(const Option& option);
// The image-scaling effects the SDK's present_effect flag accepts.
std::vector<const char*> UpscalingChoices();
// "%.2f": 0.3 gives "0.30".
std::string FormatFloat(float value);

// Which image-scaling effects the presenter of this computer offers.
using UpscalingSupport = std::function<bool(const std::string& effect)>;
UpscalingSupport CurrentUpscalingSupport();

}  // namespace tolva::menu
