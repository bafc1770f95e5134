#pragma once
// What every dialog of the online menus reads of the pads and the keyboard,
// and the game's services they call (its menu sounds, its requests, the
// settings file), which join the program with the areas that own them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "graphics/game_area.h"
#include "input/player_assignment.h"
#include "menu/language_tables.h"
#include "online/coop_ui_kit.h"
#include "rex/input/input_system.h"
#include "script/script.h"

namespace tolva::online {

using Buttons = std::map<rex::input::DeviceId, std::uint16_t>;

inline constexpr std::uint16_t kUp = 0x0001;
inline constexpr std::uint16_t kDown = 0x0002;
inline constexpr std::uint16_t kLeft = 0x0004;
inline constexpr std::uint16_t kRight = 0x0008;
inline constexpr std::uint16_t kStart = 0x0010;
inline constexpr std::uint16_t kBack = 0x0020;
inline constexpr std::uint16_t kLeftShoulder = 0x0100;
inline constexpr std::uint16_t kRightShoulder = 0x0200;
inline constexpr std::uint16_t kA = 0x1000;
inline constexpr std::uint16_t kB = 0x2000;
inline constexpr std::uint16_t kX = 0x4000;
inline constexpr std::uint16_t kY = 0x8000;
// A left-stick axis at or beyond this counts as the d-pad direction.
inline constexpr int kStickPress = 20000;

// Which stick axes count as the d-pad.
enum StickAxes : int { kNoStick = 0, kStickVertical = 1, kStickHorizontal = 2, kStickBoth = 3 };

struct PadPress {
  rex::input::DeviceId id;
  std::uint16_t pressed = 0;  // down now, up in the pad's last frame
};

// Reads every pad slot (not the keyboard), folds the stick into the d-pad,
// and answers the new presses of each pad in slot order. A pad read for the
// first time presses nothing; a pad whose state cannot be read is skipped.
// The pad with a press becomes the last used input.
std::vector<PadPress> ReadPads(rex::input::InputSystem* input,
                               const std::vector<input::PlayerAssignment::Slot>& slots, Buttons& previous,
                               int stick, kitobj028::LastUsedInput* last);

// The ids of the pad slots, for CloseInputHeld.
std::vector<rex::input::DeviceId> PadIds(const std::vector<input::PlayerAssignment::Slot>& slots);

// The pad whose glyphs the hints show: none after the keyboard; else the slot
// of the last used pad, else the first pad of player 0, else (with
// `any_player`) the first pad.
const rex::input::DeviceInfo* GlyphPad(const kitobj028::LastUsedInput& last,
                                       const std::vector<input::PlayerAssignment::Slot>& slots, bool any_player);

// Keys of the current ImGui frame by SDL scan code, as the drawer feeds them.
bool KeyPressed(int scancode, bool repeat = false);
bool KeyDown(int scancode);

// printf with one argument into `bytes`, cut at the last whole UTF-8
// character that fits (never inside a name from the service).
std::string FormatText(const char* pattern, const std::string& value, std::size_t bytes = 256);
std::string FormatNumber(const char* pattern, int value, std::size_t bytes = 64);
std::string FormatNumbers(const char* pattern, int first, int second, std::size_t bytes = 160);

// The game's services; each does nothing while its area is not in the program.
// The menu language (English, 1, without the options area).
std::uint32_t MenuLanguage();
void PlayMenuSound(script::MenuSound sound);
void StoreSetting(const std::string& name, const std::string& value, bool quoted);
void JoinSystemLinkPartyInRoom();
const char* TakeOnlineMenuNotice();
void RequestMatchmadeLobby(int playlist);
void RequestMatchInvite();
void RequestJournal();
script::Menus WhereInMenus();

// Installs the sound playback's readers: the game's effects volume and the
// settings writer. Once at start-up.
void InstallGameHooks();

}  // namespace tolva::online
