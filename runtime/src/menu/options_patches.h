#pragma once
// Edits of the game's coalesced localisation and ini sections that put the
// PC options, their value names, the restart prompt and the port's engine
// settings into the game.
#include <cstdint>
#include <string>

#include "menu/coalesced.h"

namespace tolva::menu {

inline constexpr const char* kRestartTitleKey = "TolvaRestart_Title";
inline constexpr const char* kRestartMessageKey = "TolvaRestart_Message";
inline constexpr std::int32_t kNetSpeed = 100000;  // bytes a second per player

// "UIScene_Options" of one language file: the PC Video rows, the Game rows,
// the port's categories and the credits button.
void PatchOptionsMenu(CoalescedSection& section, const std::string& language);
// "DunProfileSettings": the value names of the game settings the options reuse.
void PatchValueNames(CoalescedSection& section, const std::string& language);
// "MessageBoxStrings": the restart prompt.
void PatchMessageBoxTexts(CoalescedSection& section, const std::string& language);

void PatchSystemSettings(CoalescedSection& section);     // "SystemSettings"
void PatchEngineSettings(CoalescedSection& section);     // "Engine.Engine"
void PatchNetDriverSettings(CoalescedSection& section);  // "IpDrv.TcpNetDriver"
void PatchPlayerNetSpeed(CoalescedSection& section);     // "Engine.Player"

}  // namespace tolva::menu
