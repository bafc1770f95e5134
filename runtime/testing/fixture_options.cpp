// The PC options as the game's menus store and show them: every option's
// value of one round stored through the menus' own call, and every row read
// back as the menus read it.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "menu/option_table.h"
#include "menu/pc_options.h"
#include "menu/settings_writer.h"
#include "rex/cvar.h"
#include "testing/fixture_statements.h"

namespace tolva::testing::fixture {
namespace {

// How many values the row offers, and the menu value of the `index`th.
std::size_t ValueCount(const menu::Option& option) {
  switch (option.kind) {
    case menu::kToggle: return 2;
    case menu::kChoice: return menu::ChoicesOf(option).size();
    case menu::kSlider:
      return static_cast<std::size_t>(std::lround((option.slider_max - option.slider_min) / option.slider_step)) + 1;
    default: return 0;
  }
}

float MenuValue(const menu::Option& option, std::size_t index) {
  if (option.kind == menu::kSlider) return option.slider_min + static_cast<float>(index) * option.slider_step;
  return static_cast<float>(index);
}

std::string Offered(const menu::Option& option) {
  if (option.kind == menu::kToggle) return "false|true";
  if (option.kind == menu::kSlider)
    return fmt::format("{:.2f}..{:.2f} by {:.2f}", option.slider_min, option.slider_max, option.slider_step);
  std::string list;
  for (const char* choice : menu::ChoicesOf(option)) list += (list.empty() ? "" : "|") + std::string(choice);
  return list;
}

}  // namespace

void StoreOptionsRound(std::uint32_t round) {
  const auto& options = menu::Options();
  // A preset decides the render resolution and the image scaling, so those
  // take their values while it is custom (its default); its own come after.
  std::size_t decided = 0;
  for (const menu::Option& option : options)
    if (option.label == menu::kRenderResolution || option.label == menu::kUpscaling)
      decided = std::max(decided, ValueCount(option));
  for (std::size_t i = 0; i < options.size(); ++i) {
    const menu::Option& option = options[i];
    const std::size_t first = option.label == menu::kUpscalingPreset ? decided : 0;
    if (round < first || round - first >= ValueCount(option)) continue;
    const float value = MenuValue(option, round - first);
    menu::PcOptionStoreValue(static_cast<int>(i), value);
    Info(fmt::format("Menu stored row {} {} = {:.2f}", i, option.cvar, value));
  }
  menu::FlushSettings();
}

void ShowOptionRows() {
  const auto& options = menu::Options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const menu::Option& option = options[i];
    if (ValueCount(option) == 0) continue;
    Info(fmt::format("Menu row {} {} shows {:.2f} of {} (flag {})", i, option.cvar,
                     menu::PcOptionDisplayValue(static_cast<int>(i)), Offered(option),
                     rex::cvar::GetFlagByName(option.cvar)));
  }
}

}  // namespace tolva::testing::fixture
