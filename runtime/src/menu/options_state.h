#pragma once
// State and helpers the options module's files share; not for other areas.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/log.h"
#include "menu/menu_images.h"
#include "menu/option_table.h"
#include "menu/settings_writer.h"

namespace tolva::menu::detail {

// Guards State(); never held during file input or output.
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
// Serialises the read-modify-write of a settings file inside this process.
std::mutex& SettingsFileMutex();
// Runs on the writing thread before each write of a settings file while set;
// behind SettingsFileMutex().
extern std::function<void()> g_before_settings_write;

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

struct Display {
  int width;
  int height;
  float pixel_density;
};
// While set, ScreenSize reads these displays (the first is the primary) in
// place of the system's; behind DisplaysMutex().
std::mutex& DisplaysMutex();
std::function<std::vector<Display>()>& DisplaysOverride();

// The badge the perfect-ammo icon goes over (menu_images.h), and whether the
// icon is in place; behind IconMutex().
struct IconState {
  bool installed = false;
  std::uint64_t window_hash = kBlankBadgeWindowHash;
  std::uint32_t crc = kBlankBadgeCrc;
};
std::mutex& IconMutex();
IconState& Icon();

}  // namespace tolva::menu::detail
