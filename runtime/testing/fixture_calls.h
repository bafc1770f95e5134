#pragma once
// The stand-in game's fixture mode: a small guest world and a list of
// scripted calls, made through the guest routines the kit replaces, as the
// game's own code would make them. A file of calls holds one statement a
// line; '#' starts a comment; words are split at spaces, and a "quoted"
// word may hold spaces. World statements come before the calls (the hooks
// learn the guest's names on their first call).
//
// World:
//   class NAME [SUPER]                    a script class
//   property CLASS.NAME KIND [replicated] KIND: int, float, byte, bool, object, name, array, string, or
//                                         int[N], float[N], byte[N] (a fixed-size array of N elements);
//                                         replicated: the engine sends it to the other machines
//   function CLASS.NAME [PARAM:KIND ...]  a script function with its parameters
//   object ID CLASS [OUTER]               an object; ID names it in later lines
//   block ID SIZE                         SIZE bytes of zeroed guest memory, named like an object
//   set ID.PROPERTY VALUE                 a property of an object (ID.PROPERTY[I]: an element of an array)
//   set ID+OFFSET VALUE                   a raw 32-bit word at the object's address plus OFFSET
//                                         (ID may be a guest address, 0x82000000)
//   name TEXT...                          names the engine's name table holds
//   array ID.PROPERTY STRIDE VALUE ...    a dynamic array of STRIDE-byte elements, each starting with VALUE
// Calls:
//   body ID CLASS.FUNCTION [PARAM=VALUE ...]
//       the script body runner: the function runs on the object, its parameters set
//   call ID CLASS.FUNCTION from CLASS.CALLER [LOCAL=VALUE ...]
//       the function-call hook: CLASS.CALLER, running on the object with its locals set, calls the function
//       (CLASS.FUNCTION "none": a call that found no function)
//   fatal TEXT                            the fatal-error hook, given the text
//   run ADDRESS [rN=VALUE ... lr=VALUE]   the game's function at ADDRESS (in the image, or a routine the
//                                         kit replaces), its registers set; logs r3 after it when any was set
//   show ID+OFFSET                        logs the 32-bit word there
//   show ID.PROPERTY                      logs the property's value (ID.PROPERTY[I]: an element): int, byte
//                                         and bool (0 or 1) in decimal, float as a number, others as a word
//   elements ID+OFFSET                    logs the dynamic array there: count, capacity and elements' first words
//   sound N                               a menu sound request of the port's menus (0 up ... 9 slider right)
//   request WHAT [PLAYLIST]               a request of the port's menus: calibration, graphics_closed,
//                                         journal, invite, join (the room's party), or lobby PLAYLIST
//   menus                                 logs where player 1 is in the menus
//   mouse DX DY                           the window's mouse moves by DX, DY before the next take
//   key NAME [down|up]                    a key of the binds' names ("F3", "Escape") pressed and let go in the window
//   click X Y                             the left mouse button pressed and let go at the window's pixel X, Y
//   wait SECONDS                          the game's thread waits (0 to 60 s) while the window paints
//   clock hold                            the script hooks' clock stands still from here and moves only
//                                         with the waits, so their timed rules count no time a loaded
//                                         machine spends between two lines
//   pad                                   the game reads player 1's pad (logs its buttons)
//   frames SECONDS                        the game's frames read player 1's pad every 16 ms for the seconds
//                                         (0 to 60), as the game does while it plays: the pad's chords act
//   repeat N MS STATEMENT...              the statement N times, MS ms apart ("repeat 60 16 run 0x82000180": frames)
//   until WORD SECONDS STATEMENT...       the statement every 50 ms until the Vastrel client is WORD (offline,
//                                         working, connected, failed, in_match, others, reachable, searched;
//                                         exists:PATH, a file another program's step makes) or the seconds
//                                         are over; then logs the client as "vastrel" does
//   friends                               logs the Vastrel player, friends and invitations the overlay lists
//                                         (and refreshes them, as the overlay does when shown); "until" also
//                                         knows signed_in, away (the service), refused (the sign-in), invited,
//                                         glow (the account's unlock)
//   friend_lines                          logs the line the overlay shows under each friend (in English)
//   vastrel                               logs the Vastrel client's room (state, code, host, match, party,
//                                         error and its text in the dialogs), search (phase, mode) and teams
//   shaders COUNT [MS]                    the null graphics system compiles COUNT shaders, MS (300) each
//   capture FILE                          the presenter's picture of the window as a PPM file
//   window W H                            the game window resized to W x H pixels
//   drawn SECONDS TEXT                    the window's frames until one draws TEXT (in one run of text, as
//                                         read back from its glyphs) or the seconds are over; then logs that
//                                         frame's texts
//   undrawn SECONDS TEXT                  ... until one no longer draws TEXT (a dialog closed and faded)
//   unlock ID                             the game unlocks the achievement ID of its title data
//   returns CLASS.FUNCTION VALUE          from now on the game's body of the function returns VALUE (a word)
//   returns CLASS.FUNCTION string TEXT    ... or a string the game made
//   during CLASS.FUNCTION STATEMENT...    from now on the game's body of the function makes the statement
//                                         (a call of its own) before it returns; "A ; B" makes both
//   atlas ID NAME                         the game loads its button prompt atlas NAME (made up, found by the
//                                         kit as the game's) into physical memory; ID names it (a known ID:
//                                         the game loads the atlas again over that copy)
//   badge ID                              ... and its mutator menu's blank badge
//   dump ID+OFFSET SIZE FILE              SIZE bytes of guest memory there into FILE
//   flag NAME VALUE                       the player changes an option while the game runs
//   effects NAME...                       the graphics system scales the picture with these effects
//                                         (bilinear, cas, fsr) in place of the null one's bilinear only
//   press BUTTON... [hold=SECONDS]        the scripted pad presses the buttons ("a", "start") for 0.2 s, or
//                                         that long
//   restart MARK [STATEMENT...]           the player accepts the game's restart: the game restarts and
//                                         makes no more calls, unless the file MARK exists (it writes it);
//                                         the instance started again logs that it was. With a statement,
//                                         the statement is the player's way there and must restart the game
//   code CLASS.FUNCTION ITEM...           the function's bytecode: ITEM a byte (0x1F), a "text" (its letters
//                                         and a NUL) or word:VALUE (four bytes, big-endian)
//   params                                in a game's body (during): logs its call with its parameters
//   bytecode                              in a game's body (during): logs its function's bytecode
//   answer CLASS.FUNCTION PARAM           in a game's body (during) that opens a message box: the box shows
//                                         the first two string constants of the body's function (title and
//                                         message), the player accepts, and the game calls CLASS.FUNCTION on
//                                         the same object with PARAM its accept alias (the first name constant)
// VALUE: a number (12, 0x1C; with a '.' or "nan" a float), @ID (an object, a class, a property
// by CLASS.NAME, or a function's parameter or local by CLASS.FUNCTION.NAME), "Text" (its name index),
// $quit (the patched main menu's Quit Game entry), $versus (the Versus menu's online entry).
#include <cstdint>
#include <string>
#include <string_view>

#include "rex/cvar.h"
#include "rex/ppc/context.h"

// A file of scripted calls in place of the one the game's build embedded.
REX_DECLARE_FLAG(std::string, fixture_calls);

namespace tolva::testing {

// Runs `embedded`, or the file that fixture_calls names, on the guest thread
// that runs the game's code. A statement it cannot read is logged and skipped.
void RunFixtureCalls(PPCContext& ctx, std::uint8_t* base, std::string_view embedded);

// The generated bodies of replaced routines in fixture mode: each logs what
// the game's own code would have run, or does it.
void FixtureScriptBody(PPCContext& ctx, std::uint8_t* base);
void FixtureScriptCall(PPCContext& ctx, std::uint8_t* base);
void FixtureFatalError(PPCContext& ctx, std::uint8_t* base);
// The game's own body of the migration progress setter: r3's object takes r4's low byte.
inline constexpr std::uint32_t kMigrationProgress = 0x6C8;
void FixtureSetMigrationProgress(PPCContext& ctx, std::uint8_t* base);
// The engine's array growth: r3's array gets new storage for r4 elements of
// r5 bytes, its old elements copied; the count and capacity are the caller's.
void FixtureGrowArray(PPCContext& ctx, std::uint8_t* base);

}  // namespace tolva::testing
