// What the game's options scene and the graphics menu do with the PC options
// while the game runs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "menu/options_state.h"
#include "menu/pc_options.h"

namespace tolva::menu {
namespace detail {
namespace {

// LivePsidOf hands these out and PcOptionLiveChange uses them to find the option again, so two
// options of one category must not share a number.
constexpr int kUpscalingLivePsid = 53;
constexpr int kSharpnessLivePsid = 49;

// -1 stands for an option without a live callback.
int LivePsidOf(const Option& option) {
  if (option.label == kUpscaling) return kUpscalingLivePsid;
  if (option.label == kSharpness) return kSharpnessLivePsid;
  return -1;
}

// A leading number; trailing text is ignored ("1280x720" reads 1280).
std::optional<double> LeadingNumber(std::string_view text) {
  double value = 0;
  // from_chars ignores the locale, so the decimal sign is a point everywhere; it also takes no
  // leading space or plus sign.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// Tells which choice texts may stand in the settings file without quotes. Digits and points pass;
// "fsr", "1280x720" or a negative number do not.
bool IsBareTomlValue(const std::string& text) {
  if (text == "true" || text == "false") return true;
  if (text.empty()) return false;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

bool ValidOption(int option) { return option >= 0 && option < static_cast<int>(Options().size()); }

// Turns the cvar's text into the number the menu works with: the value itself for a slider, 0 or 1
// for a toggle, an index for a choice. Text that cannot be read gives 0.
float ReadCvar(const Option& option) {
  if (!option.cvar) return 0;
  const std::string text = rex::cvar::GetFlagByName(option.cvar);
  switch (option.kind) {
    case kSlider: {
      const auto value = LeadingNumber(text);
      return value ? static_cast<float>(*value) : 0.0f;
    }
    case kToggle:
      return text == "1" || text == "true" ? 1.0f : 0.0f;
    case kChoice: {
      const std::vector<const char*> choices = ChoicesOf(option);
      for (std::size_t i = 0; i < choices.size(); ++i) {
        if (text == choices[i]) return static_cast<float>(i);
      }
      const auto wanted = LeadingNumber(text);
      if (!wanted) return 0;
      // No choice matches exactly, so the nearest number wins, and the earlier one on a tie: with
      // choices 1, 2 and 4, a cvar of 3 gives index 1. One choice without a leading number ends
      // the search at the first choice.
      double best_distance = 1e300;
      std::size_t best = 0;
      for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto value = LeadingNumber(choices[i]);
        if (!value) return 0;
        const double distance = std::fabs(*value - *wanted);
        if (distance < best_distance) {
          best_distance = distance;
          best = i;
        }
      }
      return static_cast<float>(best);
    }
    case kAction:
      break;
  }
  return 0;
}

// The way back from ReadCvar. `toml` matters for choices alone, whose text may need quotes in the
// file but must reach the cvar without them.
std::string FormatValue(const Option& option, float value, bool toml) {
  switch (option.kind) {
    case kToggle:
      return value >= 0.5f ? "true" : "false";
    case kChoice: {
      const std::vector<const char*> choices = ChoicesOf(option);
      if (choices.empty()) return {};
      const std::size_t last = choices.size() - 1;
      std::size_t index = 0;
      // Both ends are settled before the cast, since casting a negative or far too large float to
      // an integer is undefined. In between, 1.6 becomes 2.
      if (value >= static_cast<float>(last)) {
        index = last;
      } else if (value > 0) {  // also leaves NaN at the first choice
        index = std::min(last, static_cast<std::size_t>(value + 0.5f));
      }
      const std::string text = choices[index];
      if (toml && !IsBareTomlValue(text)) return TomlQuoted(text);
      return text;
    }
    case kSlider:
      return FormatFloat(value);
    case kAction:
      break;
  }
  return {};
}

// The sharpness row shows only while the upscaling choice is "cas" or "fsr". The value comes from
// PcOptionDisplayValue, which locks Mutex(), so call this without holding it.
bool Shown(const Option& option) {
  if (option.label != kSharpness) return true;
  const std::vector<Option>& table = Options();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].label != kUpscaling) continue;
    const std::string effect = FormatValue(table[i], PcOptionDisplayValue(static_cast<int>(i)), false);
    return effect == "cas" || effect == "fsr";
  }
  return false;
}

// Records the value, sets the cvar, then queues the write to the settings file. The lock is held
// for the record alone, not while the cvar is set.
void StoreValue(int number, float value, bool force) {
  if (!ValidOption(number)) return;
  const Option& option = Options()[number];
  if (option.kind == kAction || !option.cvar) return;
  const std::string text = FormatValue(option, value, false);
  float previous = 0;
  bool had_value = false;
  std::filesystem::path path;
  {
    std::lock_guard lock(Mutex());
    OptionState& state = State();
    auto it = state.values.find(number);
    had_value = it != state.values.end();
    previous = had_value ? it->second : ReadCvar(option);
    // try_emplace keeps the first value seen for the option, however often it changes afterwards.
    state.started.try_emplace(number, previous);
    // Compares the texts, not the floats: 0.7 and 1.0 are both "true" for a toggle, so nothing is
    // set or saved. `force` skips this check.
    if (!force && FormatValue(option, previous, false) == text) return;
    state.values[number] = value;
    path = state.config_path;
  }
  if (!rex::cvar::SetFlagByName(option.cvar, text)) {
    // A refused text must not stand in the menu or the settings file.
    {
      std::lock_guard lock(Mutex());
      OptionState& state = State();
      auto it = state.values.find(number);
      // The lock was released in between, so the value is taken back only if it is still the one
      // stored here; another caller's newer value stays.
      if (it != state.values.end() && it->second == value) {
        if (had_value) {
          it->second = previous;
        } else {
          // With no entry left, the next PcOptionDisplayValue reads the cvar again.
          state.values.erase(it);
        }
      }
    }
    Warn("[Tolva options] {} refused the value {}", option.cvar, text);
    return;
  }
  Info("[Tolva options] {} = {}", option.cvar, text);
  if (option.label == kFrameRateLimit) ApplyFrameRateLimit();
  if (option.label == kSharpness) ApplyUpscalingSharpness(true);
  if (!path.empty()) SaveSettingLater(path, option.cvar, FormatValue(option, value, true));
}

}  // namespace detail

// Maps a visible row to an index into Options(), or -1. Hidden options take no position: if option
// row 3 is hidden, visible row 3 is the option at row 4. In the game category the first
// kGameOwnRows rows belong to the game and give -1.
int FindPcOption(int category, int row) {
  const int wanted = category == kGameCategory ? row - kGameOwnRows : row;
  if (wanted < 0) return -1;
  const std::vector<Option>& table = Options();
  int position = 0;
  for (int option_row = 0;; ++option_row) {
    int found = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Looks through the whole table for each row, so the table need not be sorted; if two
      // options share a row, the later one counts.
      if (table[i].category == category && table[i].row == option_row) found = static_cast<int>(i);
    }
    if (found < 0) return -1;  // the category's rows end at the first gap
    if (detail::Shown(table[found])) {
      if (position == wanted) return found;
      ++position;
    }
  }
}

int PcOptionsShownRows(int category) {
  int rows = 0;
  while (FindPcOption(category, rows) >= 0) ++rows;
  return rows;
}

// Lists the shown options in menu order, then the hidden ones of the category in table order, so a
// hidden option keeps its psid in the list.
std::vector<std::uint32_t> PcOptionsArrangedPsids(int category) {
  std::vector<std::uint32_t> psids;
  for (int row = 0;; ++row) {
    const int option = FindPcOption(category, category == kGameCategory ? row + kGameOwnRows : row);
    if (option < 0) break;
    psids.push_back(static_cast<std::uint32_t>(Options()[option].psid));
  }
  for (const Option& option : Options()) {
    if (option.category == category && !detail::Shown(option)) psids.push_back(static_cast<std::uint32_t>(option.psid));
  }
  return psids;
}

int PcOptionLiveCallbackPsid(int psid) {
  for (const Option& option : Options()) {
    if (option.psid == psid) return detail::LivePsidOf(option);
  }
  return -1;
}

// Returns false with both outputs untouched when no shown option of the category answers to the
// borrowed psid.
bool PcOptionLiveChange(int category, int borrowed_psid, float value, int& row, bool& rows_changed) {
  const std::vector<Option>& table = Options();
  int number = -1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].category == category && detail::LivePsidOf(table[i]) == borrowed_psid && detail::Shown(table[i])) {
      number = static_cast<int>(i);
      break;
    }
  }
  if (number < 0) return false;
  const int rows_before = PcOptionsShownRows(category);
  detail::StoreValue(number, value, false);
  const int first_row = category == kGameCategory ? kGameOwnRows : 0;
  // Looks the row up only after the store, because a new upscaling value can show or hide the
  // sharpness row and so move the rows below it.
  for (int r = first_row;; ++r) {
    const int found = FindPcOption(category, r);
    if (found < 0) break;
    if (found == number) {
      row = r;
      break;
    }
  }
  rows_changed = PcOptionsShownRows(category) != rows_before;
  return true;
}

void PcOptionStoreValue(int option, float value) { detail::StoreValue(option, value, false); }

bool PcOptionIsSlider(int option) { return detail::ValidOption(option) && Options()[option].kind == kSlider; }
bool PcOptionIsAction(int option) { return detail::ValidOption(option) && Options()[option].kind == kAction; }

// The first call reads the cvar and keeps the result; later calls return the kept value, so a cvar
// changed elsewhere is not noticed here.
float PcOptionDisplayValue(int option) {
  if (!detail::ValidOption(option)) return 0;
  std::lock_guard lock(detail::Mutex());
  detail::OptionState& state = detail::State();
  if (auto it = state.values.find(option); it != state.values.end()) return it->second;
  const float value = detail::ReadCvar(Options()[option]);
  state.values[option] = value;
  state.started.try_emplace(option, value);
  return value;
}

bool PcOptionShown(int option) { return detail::ValidOption(option) && detail::Shown(Options()[option]); }

int PcOptionCalibrate() { return FindPcOption(kVideoCategory, kCalibrateRow); }

int PcOptionByCvar(const std::string& cvar) {
  const std::vector<Option>& table = Options();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].cvar && cvar == table[i].cvar) return static_cast<int>(i);
  }
  return -1;
}

PcOptionInfo PcOptionDescribe(int number) {
  PcOptionInfo info;
  if (!detail::ValidOption(number)) return info;
  const Option& option = Options()[number];
  const OptionTexts& texts = TextsFor(PlayerLanguage());
  info.label = texts.labels[option.label].title;
  info.help = texts.labels[option.label].help;
  switch (option.kind) {
    case kAction:
      info.action = true;
      break;
    case kToggle:
      // Off comes first to match the 0 and 1 that ReadCvar gives a toggle.
      info.values = {texts.off, texts.on};
      break;
    case kChoice:
      if (option.label == kAnisotropic) {
        info.values = {texts.off, "4\u00D7", "16\u00D7"};
      } else if (option.label == kAntialiasing) {
        info.values = {texts.off, texts.fxaa, texts.fxaa_extreme};
      } else {
        std::vector<std::u16string> names;
        // Without names for this psid, the list of values stays empty.
        if (PcOptionValueNames(option.psid, names)) {
          for (const std::u16string& name : names) info.values.push_back(Utf8(name));
        }
      }
      break;
    case kSlider:
      info.slider = true;
      info.slider_min = option.slider_min;
      info.slider_max = option.slider_max;
      info.slider_step = option.slider_step;
      break;
  }
  return info;
}

// Sets each cvar of the category to the defaults file's value, or to its built-in default if the
// file has none or the cvar refuses it. It does not go through StoreValue, so a value equal to the
// current one is still set and saved.
void PcOptionsResetDefaults(int category) {
  const std::filesystem::path path = detail::ConfigPath();
  const std::filesystem::path defaults = detail::DefaultsPath();
  const std::vector<Option>& table = Options();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Option& option = table[i];
    if (option.category != category || !option.cvar) continue;
    const std::string text = ReadTomlValue(defaults, option.cvar);
    if (text.empty()) {
      rex::cvar::ResetToDefault(option.cvar);
    } else if (!rex::cvar::SetFlagByName(option.cvar, text)) {
      Warn("[Tolva options] {} refused the default {}; using its own", option.cvar, text);
      rex::cvar::ResetToDefault(option.cvar);
    }
    // Reads the cvar back, so the menu and the settings file get what it really holds, whichever
    // default was used.
    const float value = detail::ReadCvar(option);
    {
      std::lock_guard lock(detail::Mutex());
      detail::State().values[static_cast<int>(i)] = value;
    }
    if (!path.empty()) SaveSettingLater(path, option.cvar, detail::FormatValue(option, value, true));
    Info("[Tolva options] {} reset to {}", option.cvar, detail::FormatValue(option, value, false));
    // Runs after the cvar has its new value, as in StoreValue.
    if (option.label == kFrameRateLimit) ApplyFrameRateLimit();
    if (option.label == kSharpness) ApplyUpscalingSharpness(true);
  }
}

}  // namespace tolva::menu
