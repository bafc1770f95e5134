#pragma once
// What the tests of the code that reads the installed player assignment put
// in its place.
#include "input/player_assignment.h"

namespace tolva::input::testing {

// Puts `assignment` (not owned; may be null) in place of the installed one.
void SetInstalledPlayerAssignment(PlayerAssignment* assignment);

}  // namespace tolva::input::testing
