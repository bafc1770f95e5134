#pragma once
// The menus' state back at its start, and what the menu tests put in place
// of the system's displays, the settings writes and the blank badge.
#include <cstdint>
#include <functional>
#include <vector>

#include "menu/options_state.h"

namespace tolva::menu::testing {

// Forgets every shown, started and offered value (and the settings path).
void ResetOptionsState();
// Back to the state before any patching: no screens, every index -1.
void ResetMenuRecord();

using Display = detail::Display;
// Replaces the system's display list (the first is the primary); null puts the system's back.
void SetDisplaysForTesting(std::function<std::vector<Display>()> displays);
// Runs on the writing thread before each write of a settings file (to slow
// writes down or to see where they run); null for none.
void SetBeforeSettingsWrite(std::function<void()> hook);
// Looks for another badge from now on, as if nothing had been installed.
void SetBlankBadgeForTesting(std::uint64_t window_hash, std::uint32_t crc);

}  // namespace tolva::menu::testing
