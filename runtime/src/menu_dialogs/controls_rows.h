#pragma once
// The controls menu's tables and texts: its settings rows, the keyboard and
// pad assignment rows, the binding text of a keyboard row, the key tokens a
// binding may hold, and the menu's own texts in every menu language.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "menu/settings_writer.h"
#include "rex/input/input_system.h"

namespace tolva::controls {

struct SettingRow {
  const char* cvar = nullptr;  // keyboard rows
  int psid = 0;                // controller rows
  bool slider = false;
  float min = 0;
  float max = 0;
  float step = 0;
  std::vector<std::string> values;  // keyboard choices, in cycling order
  std::vector<std::uint32_t> ids;   // controller choices, in cycling order
};

const std::vector<SettingRow>& KeyboardSettings();
const std::vector<SettingRow>& ControllerSettings();

inline constexpr std::uint32_t kProfileUser = 0;
inline constexpr int kControlSchemeSetting = 51;
inline constexpr float kDefaultSensitivity = 0.5f;
// (profile setting, value) in the order the defaults are written.
inline constexpr std::array<std::pair<int, std::uint32_t>, 6> kControllerDefaults{
    {{2, 0}, {58, 0}, {375, 1}, {1, 3}, {38, 0}, {39, 0}}};
inline constexpr std::array<int, 3> kSensitivitySettings{368, 59, 60};

// Two decimals, whatever the process locale ("3.00").
std::string FormatFloat(float value);
// The option's text read as a number; 0 for a text that is not one.
float CvarFloat(const std::string& name);
// "A,B" -> {"A", "B"}; ",B" -> {"B", ""}; a third part is never read.
std::array<std::string, 2> BindSlots(const std::string& text);
std::string JoinSlots(const std::array<std::string, 2>& slots);

enum class LabelSource : int { kGame = 0, kForward, kBackward, kLeft, kRight, kWeapon, kHustleRun };

struct KeyRow {
  const char* cvar;
  LabelSource source;
  const char* game_key;  // null unless kGame
  int weapon;
  int group;  // 0 movement, 1 weapons, 2 combat, 3 actions
};
inline constexpr int kKeyRowCount = 20;
inline constexpr int kSecondColumn = 11;
extern const std::array<KeyRow, kKeyRowCount> kKeyRows;

struct PadRow {
  enum Type : int { kControl = 0, kLeftStick = 1, kRightStick = 2, kDpad = 3 };
  Type type;
  rex::input::PadControl control;
  bool right;
};
inline constexpr int kPadRowCount = 15;
extern const std::array<PadRow, kPadRowCount> kPadRows;

// The control's bit in a pad's button word (triggers above the 16 buttons).
inline constexpr std::uint32_t kLeftTriggerBit = 0x10000;
inline constexpr std::uint32_t kRightTriggerBit = 0x20000;
std::uint32_t ControlBit(rex::input::PadControl control);
bool Remappable(rex::input::PadControl control);
// A row that can be selected and remapped.
bool SelectablePadRow(int row);

// Binding tokens: the keys that can be bound (by SDL scancode, which is how
// the drawer keys ImGui) and the mouse buttons by ImGui index.
struct KeyName {
  int key;
  const char* token;
};
const std::vector<KeyName>& Keys();
inline constexpr std::array<const char*, 5> kMouse{"LMB", "RMB", "MMB", "Mouse4", "Mouse5"};

// The menu's own texts in one language (pointers to static literals).
struct ControlsMenuTexts {
  const char* keyboard_title;
  const char* controls;
  const char* keyboard_help;
  const char* controller_help;
  const char* assignment;
  const char* settings;
  const char* movement;
  const char* weapons;
  const char* combat;
  const char* actions;
  const char* forward;
  const char* backward;
  const char* left;
  const char* right;
  const char* weapon;  // one %d
  const char* hustle_run;
  const char* wait_key;
  const char* wait_button;
  const char* fixed;
  const char* custom;
  const char* look;
  const char* mouse_sensitivity;
  const char* aim_sensitivity;
  const char* zoom_sensitivity;
  const char* invert_y;
  const char* acceleration;
  const char* aim;
  const char* zoom;
  const char* run;
  const char* hold;
  const char* press;
  const char* off;
  const char* no;
  const char* yes;
  const char* change;
  const char* clear;
  const char* defaults;
  const char* tab;
  const char* close;
  const char* scheme;
  const char* unavailable;
  const char* space;
  const char* shift;
  const char* caps;
  const char* left_click;
  const char* right_click;
  const char* middle_click;
  const char* side_1;
  const char* side_2;
  const char* wheel_up;
  const char* wheel_down;
};
ControlsMenuTexts LocalizedTexts(unsigned int language);
// The label of setting row `row` of the keyboard page (mouse_sensitivity .. run).
const char* KeyboardSettingLabel(const ControlsMenuTexts& texts, int row);

const std::map<std::string, std::string>& FallbackDescriptions();
std::pair<std::string, std::string> SplitDescription(std::string text);
std::string KeyLabel(const std::string& token, const ControlsMenuTexts& texts);
// The description key of a control; scheme 1 takes the alternate texts.
const char* DescriptionKey(rex::input::PadControl control, int scheme);
// The game's text of a description key, else the fallback, else empty.
std::string TextOf(const menu::GameControlsTexts& game, const std::string& key);
// The two lines a controller row shows for the scheme and custom layout.
std::pair<std::string, std::string> PadRowDescription(const menu::GameControlsTexts& game, const PadRow& row,
                                                      int scheme, const rex::input::PadLayout& layout);
// Upper-cased name of scheme 0, 1 or 2.
std::string SchemeName(const menu::GameControlsTexts& game, const ControlsMenuTexts& texts, int scheme);
std::string SettingLabel(const menu::GameControlsTexts& game, int psid);
std::string SettingValueName(const menu::GameControlsTexts& game, const SettingRow& row, std::uint32_t value);

}  // namespace tolva::controls
