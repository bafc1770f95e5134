#pragma once
// What the controls and graphics menus share: the time they go by (tests put
// their own clock in), the wait for the close input's release, and the note
// of a settings file that cannot be written.
#include <chrono>
#include <functional>

#include "input/player_assignment.h"
#include "rex/input/input_system.h"

namespace tolva::menu {

using DialogClock = std::chrono::steady_clock;

DialogClock::time_point DialogNow();
// Null puts the steady clock back.
void SetDialogClockForTesting(std::function<DialogClock::time_point()> clock);

// True while the input that closed a menu is still held on the keyboard or
// any pad of the assignment, so that the game never receives it.
bool CloseInputStillHeld(rex::input::InputSystem* input, const input::PlayerAssignment& assignment);

// What the menus say under their rows while the settings file cannot be
// written: the change holds until the game closes.
const char* SettingsNotSavedText(unsigned int language);

}  // namespace tolva::menu
