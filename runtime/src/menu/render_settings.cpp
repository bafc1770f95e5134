/*
 * Carries the values of the graphics options over to the flags the renderer and the presenter
 * read. For the render resolution, ScreenSize finds the target size, PresetRenderResolution picks
 * the nearest listed resolution for a preset, and ScaleOf turns it into a scale over 1280x720.
 * ApplyRenderResolution has to run before the renderer exists, since it also clears the restart
 * marks its changes leave behind. Frame rate and sharpness have their own functions; the handler
 * for sharpness changes is shared state behind detail::Mutex().
 */
#include "menu/render_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "menu/options_state.h"
#include "rex/compat/sdl3_compat.h"

namespace tolva::menu {
namespace {

// ScaleOf compares these exact strings. A resolution added here without a case there would be
// drawn at 1280x720.
constexpr std::array<const char*, 5> kRenderResolutions = {"auto", "1280x720", "1920x1080", "2560x1440",
                                                           "3840x2160"};
// Vulkan draws 1920x1080 at 2560x1440, so a preset never picks it.
constexpr const char* kNeverPicked = "1920x1080";

// The whole text must be a number: "12a", an empty text and a value too large for int all give 0,
// which callers treat as not set.
int DecimalInt(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

struct Scale {
  int scale;
  int denominator;
};
// The fraction multiplies 1280x720: 3/2 gives 1920x1080, 3/1 gives 3840x2160. "auto", "1280x720"
// and unknown texts get 1/1.
Scale ScaleOf(const std::string& resolution) {
  if (resolution == "1920x1080") return {3, 2};
  if (resolution == "2560x1440") return {2, 1};
  if (resolution == "3840x2160") return {3, 1};
  return {1, 1};
}

// A flag that cannot be set is only logged, and the caller goes on with the others.
void SetRenderFlag(const char* name, int value) {
  const std::string text = std::to_string(value);
  if (!rex::cvar::SetFlagByName(name, text))
    Warn("[Tolva options] Cannot set {} = {} for the render resolution", name, text);
}

}  // namespace

namespace detail {

std::mutex& DisplaysMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<std::vector<Display>()>& DisplaysOverride() {
  static std::function<std::vector<Display>()> displays;
  return displays;
}

int HeightOf(const std::string& resolution) {
  const std::size_t x = resolution.find('x');
  const std::string digits = x == std::string::npos ? resolution : resolution.substr(x + 1);
  int height = 0;
  for (char c : digits) {
    // The size test runs before the multiplication, so the value stays at or below 1000009 and
    // cannot overflow. Text without leading digits gives 0.
    if (c < '0' || c > '9' || height > 100000) break;
    height = height * 10 + (c - '0');
  }
  return height;
}

std::pair<int, int> ScreenSize() {
  const std::string fullscreen = rex::cvar::GetFlagByName("fullscreen");
  // In a window, the window's size counts as the screen. If either side is missing or not
  // positive, the display is asked instead.
  if (fullscreen != "1" && fullscreen != "true") {
    const int width = DecimalInt(rex::cvar::GetFlagByName("window_width"));
    const int height = DecimalInt(rex::cvar::GetFlagByName("window_height"));
    if (width > 0 && height > 0) return {width, height};
  }
  std::optional<Display> chosen;
  std::function<std::vector<Display>()> override_displays;
  {
    // The function is copied under the lock and called after its release, so it may use
    // DisplaysMutex() itself.
    std::lock_guard lock(DisplaysMutex());
    override_displays = DisplaysOverride();
  }
  const int monitor = DecimalInt(rex::cvar::GetFlagByName("monitor"));
  if (override_displays) {
    const std::vector<Display> displays = override_displays();
    if (displays.empty()) return {0, 0};
    // monitor counts from 1, so 2 picks displays[1]. 0, an unreadable value or a number beyond the
    // list picks the first display.
    const bool picked = monitor >= 1 && monitor <= static_cast<int>(displays.size());
    chosen = displays[picked ? monitor - 1 : 0];
  } else {
    // At start the render settings come before the window: the displays are
    // listed only while SDL's video runs, so it runs for the question.
    const bool started_video = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const std::vector<rex::sdl3::DisplayId> displays = rex::sdl3::GetDisplays();
    const bool picked = monitor >= 1 && monitor <= static_cast<int>(displays.size());
    const auto mode = displays.empty() ? std::nullopt
                                       : rex::sdl3::GetDesktopDisplayMode(picked ? displays[monitor - 1]
                                                                                 : rex::sdl3::GetPrimaryDisplay());
    if (started_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!mode) return {0, 0};
    chosen = Display{mode->w, mode->h, mode->pixel_density};
  }
  // Display sizes are in window units; the density turns them into pixels: 1512x982 at 2.0 gives
  // 3024x1964.
  return {static_cast<int>(std::lround(chosen->width * chosen->pixel_density)),
          static_cast<int>(std::lround(chosen->height * chosen->pixel_density))};
}

// Divides the screen height and takes the listed resolution with the nearest height. "quality" on
// a 2160 screen aims at 1440 and gives 2560x1440. A preset without a divisor here aims at the full
// height.
std::string PresetRenderResolution(const std::string& preset, int screen_height) {
  double divisor = 1.0;
  if (preset == "quality") divisor = 1.5;
  if (preset == "balanced") divisor = 1.7;
  if (preset == "performance") divisor = 2.0;
  const double target = screen_height / divisor;
  std::string best = "1280x720";
  double best_distance = std::fabs(720 - target);
  for (const std::string resolution : kRenderResolutions) {
    if (resolution.find('x') == std::string::npos || resolution == kNeverPicked) continue;
    const double distance = std::fabs(HeightOf(resolution) - target);
    // A tie keeps the smaller resolution: "performance" on a 2160 screen aims at 1080, which is
    // 360 away from both 720 and 1440, and stays at 1280x720.
    if (distance < best_distance) {
      best_distance = distance;
      best = resolution;
    }
  }
  return best;
}

}  // namespace detail

void ApplyFrameRateLimit() {
  const double limit = FLAGS_frame_rate_limit_storage_();
  // The unlimited case turns vsync off and leaves guest_vblank_rate as it was.
  if (limit >= kFrameRateUnlimited) {
    rex::cvar::SetFlagByName("vsync", "false");
    Info("[Tolva options] Frame rate not limited");
    return;
  }
  // Limits below 30 are raised to 30. The guest gets two vertical blanks per frame, so a limit of
  // 60 sets a rate of 120.
  const long rate = std::lround(std::max(limit, 30.0));
  rex::cvar::SetFlagByName("vsync", "true");
  rex::cvar::SetFlagByName("guest_vblank_rate", std::to_string(rate * 2));
  Info("[Tolva options] Frame rate limited to {} ({} vertical blanks per second)", rate, rate * 2);
}

void ApplyUpscalingSharpness(bool notify) {
  const float s = static_cast<float>(std::clamp(FLAGS_upscaling_sharpness_storage_(), 0.0, 1.0));
  rex::cvar::SetFlagByName("present_cas_additional_sharpness", FormatFloat(s));
  // This flag measures a reduction, so it runs against the sharpness: 1.0 gives 0, 0.5 gives 0.1
  // and 0 gives 0.2. It is set only where the flag exists.
  if (rex::cvar::GetFlagInfo("present_fsr_sharpness_reduction"))
    rex::cvar::SetFlagByName("present_fsr_sharpness_reduction", FormatFloat((1.0f - s) * 0.2f));
  std::function<void()> handler;
  {
    // Copied under the lock and called outside it, as a handler that takes detail::Mutex() would
    // otherwise block itself.
    std::lock_guard lock(detail::Mutex());
    handler = detail::State().sharpness_changed;
  }
  if (notify && handler) handler();
}

void ApplyPresentMode() {}

void ApplyRenderResolution() {
  std::string resolution = FLAGS_render_resolution_storage_();
  const std::string preset = FLAGS_upscaling_preset_storage_();
  // Any preset but "custom" overrides render_resolution, unless the screen size is unknown.
  if (preset != "custom") {
    const auto [width, height] = detail::ScreenSize();
    if (height <= 0) {
      Warn("[Tolva options] Upscaling preset {}: the screen size is unknown, using render_resolution", preset);
    } else {
      resolution = detail::PresetRenderResolution(preset, height);
      // Image scaling is switched to FSR only if the picked height is below the screen's. At or
      // above it, present_effect keeps the player's choice.
      if (detail::HeightOf(resolution) < height) rex::cvar::SetFlagByName("present_effect", "fsr");
      Info("[Tolva options] Upscaling preset {} for a {}x{} screen: render resolution {}, image scaling {}",
                   preset, width, height, resolution, rex::cvar::GetFlagByName("present_effect"));
    }
  }
  const Scale scale = ScaleOf(resolution);
  // Any scale above 1/1 doubles the soft limit from 384 to 768; the hard limit is twice the soft
  // one, 768 or 1536.
  const int soft = scale.scale > scale.denominator ? 768 : 384;
  SetRenderFlag("draw_resolution_scale_x", scale.scale);
  SetRenderFlag("draw_resolution_scale_y", scale.scale);
  SetRenderFlag("draw_resolution_scale_denominator", scale.denominator);
  SetRenderFlag("texture_cache_memory_limit_soft", soft);
  SetRenderFlag("texture_cache_memory_limit_hard", soft * 2);
  // The multiplication must come before the division: 1280 * 3 / 2 is 1920, while 3 / 2 alone
  // would be cut to 1.
  Info("[Tolva options] Render resolution {}: {}x{} (scale {}/{}, texture memory {} MB)", resolution,
               1280 * scale.scale / scale.denominator, 720 * scale.scale / scale.denominator, scale.scale,
               scale.denominator, soft);
  // These were set before the renderer exists; they need no restart.
  rex::cvar::ClearPendingRestartFlags();
}

void SetSharpnessChangedHandler(std::function<void()> handler) {
  // Declared outside the locked block so that the previous handler is destroyed after the lock is
  // released; whatever it captured may then take the lock too.
  std::function<void()> old;
  {
    std::lock_guard lock(detail::Mutex());
    old = std::exchange(detail::State().sharpness_changed, std::move(handler));
  }
}

// Read once, at the first call, and fixed for the run, so the callback written by PatchOptionsMenu
// and later callers agree even if the flag changes.
bool UseGraphicsMenu() {
  static const bool use = FLAGS_kitobj023_storage_();
  return use;
}

}  // namespace tolva::menu
