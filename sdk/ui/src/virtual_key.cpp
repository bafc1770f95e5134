/*
 * Translates between the key names used in bindings and VirtualKey codes through one table,
 * searched from top to bottom. Lookups by code first fold right-hand modifiers onto the left ones,
 * as the table lists only those; lookups by name need no folding. While the program's static
 * objects are set up, KeyFromName is also registered with the cvar code as the test for bind
 * option values. That can happen before main because the table is a compile-time constant.
 */
#include "rex/ui/virtual_key.h"

#include "rex/cvar.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace rex::ui {
namespace {

// Keyboard and mouse entries share one number space, so a mouse value must never equal a scancode
// in the table; otherwise KeyName would return the name of whichever came first.
struct KeyNameEntry {
  std::string_view name;
  int code;  // SDL scancode, or a VirtualKey above the scancodes
};

// Shortens the casts in the table; the wheel directions use it as well as the buttons.
constexpr int kMouse(VirtualKey k) { return static_cast<int>(k); }

// The first entry of a code is its canonical name; later ones are spellings
// that configuration files and bindings also use.
constexpr KeyNameEntry kKeyNames[] = {
    {"A", SDL_SCANCODE_A}, {"B", SDL_SCANCODE_B}, {"C", SDL_SCANCODE_C}, {"D", SDL_SCANCODE_D},
    {"E", SDL_SCANCODE_E}, {"F", SDL_SCANCODE_F}, {"G", SDL_SCANCODE_G}, {"H", SDL_SCANCODE_H},
    {"I", SDL_SCANCODE_I}, {"J", SDL_SCANCODE_J}, {"K", SDL_SCANCODE_K}, {"L", SDL_SCANCODE_L},
    {"M", SDL_SCANCODE_M}, {"N", SDL_SCANCODE_N}, {"O", SDL_SCANCODE_O}, {"P", SDL_SCANCODE_P},
    {"Q", SDL_SCANCODE_Q}, {"R", SDL_SCANCODE_R}, {"S", SDL_SCANCODE_S}, {"T", SDL_SCANCODE_T},
    {"U", SDL_SCANCODE_U}, {"V", SDL_SCANCODE_V}, {"W", SDL_SCANCODE_W}, {"X", SDL_SCANCODE_X},
    {"Y", SDL_SCANCODE_Y}, {"Z", SDL_SCANCODE_Z},
    {"0", SDL_SCANCODE_0}, {"1", SDL_SCANCODE_1}, {"2", SDL_SCANCODE_2}, {"3", SDL_SCANCODE_3},
    {"4", SDL_SCANCODE_4}, {"5", SDL_SCANCODE_5}, {"6", SDL_SCANCODE_6}, {"7", SDL_SCANCODE_7},
    {"8", SDL_SCANCODE_8}, {"9", SDL_SCANCODE_9},
    {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2}, {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4}, {"F5", SDL_SCANCODE_F5}, {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8}, {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
    {"Space", SDL_SCANCODE_SPACE}, {"Tab", SDL_SCANCODE_TAB},
    {"Shift", SDL_SCANCODE_LSHIFT}, {"Ctrl", SDL_SCANCODE_LCTRL}, {"Alt", SDL_SCANCODE_LALT},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK}, {"Backtick", SDL_SCANCODE_GRAVE},
    {"Minus", SDL_SCANCODE_MINUS}, {"Plus", SDL_SCANCODE_EQUALS}, {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD}, {"Slash", SDL_SCANCODE_SLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Apostrophe", SDL_SCANCODE_APOSTROPHE}, {"LBracket", SDL_SCANCODE_LEFTBRACKET},
    {"LeftBracket", SDL_SCANCODE_LEFTBRACKET}, {"RBracket", SDL_SCANCODE_RIGHTBRACKET},
    {"RightBracket", SDL_SCANCODE_RIGHTBRACKET}, {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Return", SDL_SCANCODE_RETURN}, {"Enter", SDL_SCANCODE_RETURN},
    {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Escape", SDL_SCANCODE_ESCAPE},
    {"Insert", SDL_SCANCODE_INSERT}, {"Delete", SDL_SCANCODE_DELETE}, {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END}, {"PageUp", SDL_SCANCODE_PAGEUP}, {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Up", SDL_SCANCODE_UP}, {"Down", SDL_SCANCODE_DOWN}, {"Left", SDL_SCANCODE_LEFT},
    {"Right", SDL_SCANCODE_RIGHT},
    {"Numpad0", SDL_SCANCODE_KP_0}, {"Numpad1", SDL_SCANCODE_KP_1}, {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3}, {"Numpad4", SDL_SCANCODE_KP_4}, {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6}, {"Numpad7", SDL_SCANCODE_KP_7}, {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9}, {"NumpadPlus", SDL_SCANCODE_KP_PLUS},
    {"NumpadMinus", SDL_SCANCODE_KP_MINUS}, {"NumpadStar", SDL_SCANCODE_KP_MULTIPLY},
    {"NumpadSlash", SDL_SCANCODE_KP_DIVIDE}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"NumpadPeriod", SDL_SCANCODE_KP_PERIOD},
    {"LMB", kMouse(VirtualKey::kMouseLeft)}, {"RMB", kMouse(VirtualKey::kMouseRight)},
    {"MMB", kMouse(VirtualKey::kMouseMiddle)}, {"Mouse4", kMouse(VirtualKey::kMouse4)},
    {"Mouse5", kMouse(VirtualKey::kMouse5)}, {"WheelUp", kMouse(VirtualKey::kWheelUp)},
    {"WheelDown", kMouse(VirtualKey::kWheelDown)},
};

// Right-hand modifier keys stand for the same name as the left ones.
int Canonical(int code) {
  // The table has no right-hand entries, so without this step the right Shift would have no name.
  // With it, SDL_SCANCODE_RSHIFT becomes SDL_SCANCODE_LSHIFT and is found as "Shift". Other codes
  // pass through unchanged.
  switch (code) {
    case SDL_SCANCODE_RSHIFT: return SDL_SCANCODE_LSHIFT;
    case SDL_SCANCODE_RCTRL: return SDL_SCANCODE_LCTRL;
    case SDL_SCANCODE_RALT: return SDL_SCANCODE_LALT;
    default: return code;
  }
}

}  // namespace

// The comparison is exact, including case: "Space" is found, "space" gives nullopt. Alternative
// spellings lead to the same code, so "Return" and "Enter" are the same key.
std::optional<VirtualKey> KeyFromName(std::string_view name) {
  for (const auto& e : kKeyNames)
    if (e.name == name) return static_cast<VirtualKey>(e.code);
  return std::nullopt;
}

// A bind option set to a name that is no key is refused and said, wherever it
// comes from (the settings file, the command line, a menu).
[[maybe_unused]] const bool kBindsNameKeys =
    (cvar::SetKeyNameCheck([](std::string_view name) { return KeyFromName(name).has_value(); }), true);

// Returns the first entry with the code, so the order of the table decides: the Return key gives
// "Return", not "Enter", and the apostrophe key gives "Quote". Moving an alias ahead would change
// the names handed out. A key without an entry gives an empty view; the other views point to
// string literals and stay valid.
std::string_view KeyName(VirtualKey key) {
  const int code = Canonical(static_cast<int>(key));
  for (const auto& e : kKeyNames)
    if (e.code == code) return e.name;
  return {};
}

// Only the pressed key is folded, since a name can only yield a left-hand code. "Ctrl" therefore
// matches both Ctrl keys. An unknown name matches nothing, and kNone is ruled out whatever the
// name.
bool KeyNameMatches(std::string_view name, VirtualKey pressed) {
  auto key = KeyFromName(name);
  return key && pressed != VirtualKey::kNone &&
         static_cast<int>(*key) == Canonical(static_cast<int>(pressed));
}

}  // namespace rex::ui
