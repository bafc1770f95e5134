#pragma once
// The debug-script commands' state read, set and put back by their tests.
#include "script/debug.h"

namespace tolva::script::testing {

// The menu model, the debug camera and the probes' notes back at their start.
void ResetDebugMenu();
void ResetDebugView();
DebugMenuState DebugMenu();
void SetDebugMenu(const DebugMenuState& state);
// The clock the menu commands poll and sleep by; an empty one puts the real clock back.
void SetDebugMenuClock(DebugMenuClock clock);
DebugView CurrentDebugView();
void ResetDebugNotes();

}  // namespace tolva::script::testing
