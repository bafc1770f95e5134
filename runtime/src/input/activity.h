#pragma once
// The idle timer: the moment of the person's last pad, key or mouse use
// while the game window has focus.
#include "rex/input/input_system.h"

namespace tolva::input {

// Counts when the state shows use: a button, a trigger past the published
// threshold or a stick past its dead zone.
void NotePadActivity(const rex::input::X_INPUT_STATE& state);
void NoteActivity();
void SetWindowFocused(bool focused);
double SecondsSinceActivity();

}  // namespace tolva::input
