#pragma once
// The state filter between the SDK's pads and the game: it feeds the idle
// timer, turns two chords of player 1's pad into overlay actions (Back +
// right shoulder opens the online overlay, Back + right trigger accepts the
// notice on screen) and hides them from the game, blanks every pad while an
// overlay holds the input, and can make the game see a short press of Start.
#include <functional>

namespace rex::input {
class InputSystem;
}

namespace tolva::input {

// Once at start-up. An empty `open` removes the filter and forgets the input
// system and the actions: once it returns, no action runs any more.
void InstallOverlayInput(rex::input::InputSystem* input, std::function<void()> open,
                         std::function<void()> accept);
// The pointer is let go while an overlay blocks (InputSystem::NeedPointer).
void SetOverlayBlocking(bool blocking);
// An overlay holds the input: the game sees neither pads nor mouse look.
bool OverlayBlocking();
void SetNoticeAccepting(bool accepting);
// The game sees Start held, and nothing else, for a moment.
void PressStartForGame();
// That press shows now: what player 1's pad reads is the program's, not the player's.
bool PressingStartForGame();

}  // namespace tolva::input
