#pragma once
// The menus' state back at its start, for the menu tests.

namespace tolva::menu::testing {

// Forgets every shown, started and offered value (and the settings path).
void ResetOptionsState();
// Back to the state before any patching: no screens, every index -1.
void ResetMenuRecord();

}  // namespace tolva::menu::testing
