#pragma once
// What the statements of a fixture's calls share across their files: the
// window and the player's devices (fixture_window.cpp) and the Vastrel client
// as the overlay reads it (fixture_online.cpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::testing::fixture {

// A statement that cannot be made: logged with its line and skipped.
struct Failure {
  std::string text;
};

void Info(const std::string& text);
// A word without its quotes.
std::string Text(std::string_view word);

// The window and the player's devices.
void MoveMouse(std::int32_t dx, std::int32_t dy);
// "window W H": the game window resized, as a player drags it.
void ResizeWindow(std::uint32_t width, std::uint32_t height);
// "click X Y": the left button pressed and let go at the window's pixel X, Y.
void Click(std::int32_t x, std::int32_t y);
// The game reads player 1's pad, as its input code does every frame.
void ReadPad();
// "frames SECONDS": the game's frames read player 1's pad every 16 ms for
// that long, as the game does while it plays (the overlay's chords among them).
void PadFrames(const std::string& seconds);
// A key of the binds' name table: pressed and let go, or only one of them.
void Key(const std::string& name, const std::string& how);
// "press BUTTON... [hold=SECONDS]": the scripted pad presses the buttons together for 0.2 s, or that long.
void Press(const std::vector<std::string>& w);
// The game's thread waits, while the window goes on painting; the script
// hooks' clock, when held, moves on by as much.
void Wait(const std::string& seconds);
// "clock hold": from here the script hooks' clock moves only with the waits,
// so their timed rules count no time a loaded machine spends between lines.
void HoldClock(const std::string& how);
void Shaders(std::uint32_t count, std::uint32_t each_ms);
// "capture [SECONDS] FILE": the game's output, waiting up to SECONDS for its first frame.
void Capture(const std::string& seconds, const std::string& file);
// What the player reads on screen: the texts the ImGui layer's frames draw.
// With `shown` false: until a frame draws it no more.
void Drawn(const std::string& seconds, const std::string& text, bool shown = true);
// "effects NAME...": a graphics system that scales the picture with these
// effects, in place of the null one's bilinear only.
void Effects(const std::vector<std::string>& w);
// As the game's settings change an option while it runs.
void SetOption(const std::string& name, const std::string& value);
// As the game's write of an achievement reaches the SDK's title data.
void Unlock(std::uint32_t id);

// The PC options (fixture_options.cpp). "options store ROUND": every row
// that offers a ROUNDth value stores it as the menus do, and it is saved;
// "options show": every row with a value, as the menus read it.
void StoreOptionsRound(std::uint32_t round);
void ShowOptionRows();

// The Vastrel client.
// The client's room and search in words: offline, working, connected,
// failed (the room), in_match, others (in the room), reachable (the
// service), searched (a search that ended).
bool VastrelIs(const std::string& word);
// Who the overlay lists, as it reads them: the player, the friends and the
// invitations; the overlay being asked for them refreshes them.
std::string VastrelLists();
// The line the overlay shows under each friend's name, in English.
std::string FriendLines();
std::string VastrelNow();

}  // namespace tolva::testing::fixture
