#pragma once
// The PC options menu as the script hooks use it: the port's options shown in
// the game's options lists, their values, and the options it owns.
#include <cstdint>
#include <string>
#include <vector>

#include "menu/menu_images.h"
#include "menu/option_table.h"
#include "menu/option_texts.h"
#include "menu/options_patches.h"
#include "menu/render_settings.h"
#include "menu/settings_writer.h"
#include "rex/cvar.h"

REX_DECLARE_FLAG(std::string, active_reload_style);  // "modern" or "classic"
REX_DECLARE_FLAG(bool, film_grain);
REX_DECLARE_FLAG(double, field_of_view);  // degrees; 80 is the game's own view

namespace tolva {

// The menu language: user_language, with English turned into 100 (Czech
// texts) or 101 (Hungarian texts) by user_country.
std::uint32_t MenuLanguage();

}  // namespace tolva

namespace tolva::menu {

// The index in the PC options table of the option shown at `row` of options
// category `category` (1 is Video); -1 when that row shows none.
int FindPcOption(int category, int row);
int PcOptionsShownRows(int category);
std::vector<std::uint32_t> PcOptionsArrangedPsids(int category);
bool PcOptionIsAction(int option);
bool PcOptionIsSlider(int option);
// What the options list shows: a slider's position or the index of the choice.
float PcOptionDisplayValue(int option);
void PcOptionStoreValue(int option, float value);
void PcOptionsResetDefaults(int category);
// The game setting whose value-change callback an option borrows; -1 for none.
int PcOptionLiveCallbackPsid(int psid);
bool PcOptionLiveChange(int category, int psid, float value, int& row, bool& rows_changed);
bool PcOptionValueNames(int psid, std::vector<std::u16string>& names);
// True when restart-only options of `category` changed since the start and
// since the last restart offer (the offer is then recorded).
bool PcOptionsCategoryClosed(int category);
// Whether the Video category opens the port's own graphics menu.
bool UseGraphicsMenu();

// Whether the option's row is shown now (sharpness only under a sharpening
// image scaling); false for no option.
bool PcOptionShown(int option);
// The option number of the brightness calibration row.
int PcOptionCalibrate();
// The first option bound to the flag, or -1.
int PcOptionByCvar(const std::string& cvar);
// Texts and value names in the player's language; empty for no option.
PcOptionInfo PcOptionDescribe(int option);

// An option needing a restart whose value differs from the one it started with.
bool PcOptionPendingRestart(int option);
// True when the chosen upscaling preset decides the option; `value` then
// holds the menu value the preset imposes.
bool PcOptionDecidedByPreset(int option, float& value);
// Makes the preset custom, keeping what it had picked.
void PcOptionsLeavePreset();

inline constexpr const char* kPerfectAmmoIconPath = "UI_Mutators.T_Mutators_Blank";

}  // namespace tolva::menu
