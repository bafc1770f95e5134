// Which changed options need the game to start again, when to offer it, and
// the upscaling presets that decide render resolution and image scaling.
#include <string>

#include "menu/options_state.h"
#include "menu/pc_options.h"

namespace tolva::menu {
namespace {

// The label decides, not the cvar; an option with another label is never pending and never leads
// to an offer.
bool InRestartSet(const Option& option) {
  switch (option.label) {
    case kAntialiasing:
    case kMotionBlur:
    case kUpscaling:
    case kRenderResolution:
    case kUpscalingPreset:
      return true;
    default:
      return false;
  }
}

// A missing preset option counts as custom, so the callers leave the other options alone.
std::string ChosenPreset() {
  const int preset = PcOptionByCvar("upscaling_preset");
  if (preset < 0) return "custom";
  return detail::FormatValue(Options()[preset], PcOptionDisplayValue(preset), false);
}

}  // namespace

bool PcOptionPendingRestart(int option) {
  if (!detail::ValidOption(option) || !InRestartSet(Options()[option])) return false;
  // Read before the lock is taken: the mutex is not recursive, so nothing called under it may lock
  // it again.
  const float current = PcOptionDisplayValue(option);
  std::lock_guard lock(detail::Mutex());
  const auto& started = detail::State().started;
  auto it = started.find(option);
  if (it == started.end()) return false;
  const Option& row = Options()[option];
  // Compared as formatted text, so floats that format alike are no change.
  return detail::FormatValue(row, it->second, false) != detail::FormatValue(row, current, false);
}

// True when an option of this category differs from its start value and the choices are not those
// of the last offer. Closing twice in a row on the same change gives true, then false.
bool PcOptionsCategoryClosed(int category) {
  std::lock_guard lock(detail::Mutex());
  detail::OptionState& state = detail::State();
  std::string choices;
  bool pending = false;
  for (const auto& [number, value] : state.values) {
    if (!detail::ValidOption(number)) continue;
    const Option& option = Options()[number];
    if (option.category != category || !InRestartSet(option)) continue;
    const std::string text = detail::FormatValue(option, value, false);
    if (auto it = state.started.find(number);
        it != state.started.end() && detail::FormatValue(option, it->second, false) != text) {
      pending = true;
    }
    // Unchanged options go in too, so that any new combination differs from the last text offered.
    choices += std::string(option.cvar) + "=" + text + ";";
  }
  if (!pending || choices == state.prompted_for) return false;
  state.prompted_for = choices;
  return true;
}

bool PcOptionDecidedByPreset(int option, float& value) {
  if (!detail::ValidOption(option)) return false;
  const Option& row = Options()[option];
  if (row.label != kRenderResolution && row.label != kUpscaling) return false;
  const std::string preset = ChosenPreset();
  if (preset == "custom") return false;
  // The option's own value stands when the preset picks nothing: the screen height is below 1, or
  // the preset's resolution is not lower than the screen and needs no scaling.
  value = PcOptionDisplayValue(option);
  const auto [screen_width, screen_height] = detail::ScreenSize();
  std::string pick;
  if (screen_height >= 1) {
    const std::string resolution = detail::PresetRenderResolution(preset, screen_height);
    if (row.label == kRenderResolution) {
      pick = resolution;
    } else if (detail::HeightOf(resolution) < screen_height) {
      pick = "fsr";
    }
  }
  const std::vector<const char*> choices = ChoicesOf(row);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (!pick.empty() && pick == choices[i]) value = static_cast<float>(i);
  }
  return true;
}

void PcOptionsLeavePreset() {
  const int preset = PcOptionByCvar("upscaling_preset");
  if (preset < 0) return;
  const std::string chosen = ChosenPreset();
  if (chosen == "custom") return;
  Info("[Tolva options] The upscaling preset becomes custom, from what {} picked", chosen);
  // The picks are copied before the preset changes; once it is custom, PcOptionDecidedByPreset
  // returns false and they would be lost.
  for (const char* cvar : {"render_resolution", "present_effect"}) {
    const int option = PcOptionByCvar(cvar);
    float value = 0;
    if (option >= 0 && PcOptionDecidedByPreset(option, value)) detail::StoreValue(option, value, true);
  }
  detail::StoreValue(preset, 0, false);
}

}  // namespace tolva::menu
