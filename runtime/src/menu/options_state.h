#pragma once
// State and helpers the options module's files share; not for other areas.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "log/log.h"
#include "menu/option_table.h"
#include "menu/settings_writer.h"

namespace tolva::menu::detail {

// Guards everything below; never held during file input or output.
std::mutex& Mutex();

struct OptionState {
  std::map<int, float> values;   // what each option shows
  std::map<int, float> started;  // what it showed first in this run
  std::string prompted_for;      // the restart choices last offered
  std::filesystem::path config_path;
  std::map<std::string, GameControlsTexts> controls_texts;
  std::function<void()> sharpness_changed;
};
OptionState& State();

std::filesystem::path ConfigPath();
// "tolva.default.toml" beside the settings file.
std::filesystem::path DefaultsPath();

bool ValidOption(int option);
float ReadCvar(const Option& option);
void StoreValue(int option, float value, bool force);
std::string FormatValue(const Option& option, float value, bool toml);
bool Shown(const Option& option);

// The screen the game is shown on, in pixels; a height below 1 when unknown.
std::pair<int, int> ScreenSize();
std::string PresetRenderResolution(const std::string& preset, int screen_height);
// The number after the first "x" ("1280x720" gives 720); the whole text without one.
int HeightOf(const std::string& resolution);

}  // namespace tolva::menu::detail
