/*
 * Supplies the controls menu with its fixed row tables and with the text shown for each setting,
 * binding and pad control. The tables are function-local statics or constants, handed out by const
 * reference and not changed afterwards, so a caller may keep the references. Several of them are
 * tied together by position, so a row added or moved in one has to be matched in its partner. A
 * controller row's text goes from control to description key, then to the game's or the fallback
 * text, and is finally split into two lines. Binding text is split into two slots for editing and
 * joined again for storing.
 */
#include "menu_dialogs/controls_rows.h"

#include <SDL2/SDL_scancode.h>

#include <charconv>
#include <cstdio>

#include "rex/cvar.h"

namespace tolva::controls {
namespace {

using rex::input::PadControl;

// Trims spaces and then takes off one enclosing pair of parentheses, so "(Click to Zoom)" becomes
// "Click to Zoom". Spaces just inside the parentheses stay.
std::string Clean(std::string s) {
  const std::size_t first = s.find_first_not_of(' ');
  // A text of spaces alone has to leave here, because substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  return s;
}

// The same trim as Clean but with parentheses kept, for binding tokens. Tabs are not trimmed.
std::string StripSpaces(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Changes ASCII letters only. The bytes of a multi-byte UTF-8 character lie outside a to z, so "é"
// passes through unchanged instead of being broken.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

// The order is shared with the labels array in KeyboardSettingLabel, which is indexed by the same
// row number. Slider rows fill min, max and step; choice rows leave those at zero and list their
// texts instead.
const std::vector<SettingRow>& KeyboardSettings() {
  static const std::vector<SettingRow> rows = {
      {"mnk_sensitivity", 0, true, 0.1f, 3.0f, 0.05f, {}, {}},
      {"mnk_aim_sensitivity", 0, true, 0.1f, 3.0f, 0.05f, {}, {}},
      {"mnk_zoom_sensitivity", 0, true, 0.1f, 3.0f, 0.05f, {}, {}},
      {"mnk_invert_y", 0, false, 0, 0, 0, {"false", "true"}, {}},
      {"mnk_mouse_acceleration", 0, true, 0.0f, 1.0f, 0.1f, {}, {}},
      {"mnk_aim_toggle", 0, false, 0, 0, 0, {"false", "true"}, {}},
      {"mnk_zoom_hold", 0, false, 0, 0, 0, {"false", "true"}, {}},
      {"mnk_run_toggle", 0, false, 0, 0, 0, {"false", "true"}, {}},
  };
  return rows;
}

// The ids are stored values in cycling order, so a position is not the value itself: setting 375
// lists {1, 0}, which puts value 1 at index 0. In each choice row the first id equals the entry in
// kControllerDefaults. The three slider rows are the ones named in kSensitivitySettings.
const std::vector<SettingRow>& ControllerSettings() {
  static const std::vector<SettingRow> rows = {
      {nullptr, 2, false, 0, 0, 0, {}, {0, 1}},
      {nullptr, 58, false, 0, 0, 0, {}, {0, 1}},
      {nullptr, 375, false, 0, 0, 0, {}, {1, 0}},
      {nullptr, 368, true, 0.0f, 1.0f, 0.05f, {}, {}},
      {nullptr, 59, true, 0.0f, 1.0f, 0.05f, {}, {}},
      {nullptr, 60, true, 0.0f, 1.0f, 0.05f, {}, {}},
      {nullptr, 1, false, 0, 0, 0, {}, {3, 0}},
      {nullptr, 38, false, 0, 0, 0, {}, {0, 1, 2, 3}},
      {nullptr, 39, false, 0, 0, 0, {}, {0, 1}},
  };
  return rows;
}

// Numbers in the settings are C-locale text whatever the process locale.
std::string FormatFloat(float value) {
  // Sixteen characters hold thirteen digits, the point and two decimals. A longer number, such as
  // 1e15 with its 18 characters, makes to_chars report an error and comes back as "0.00".
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  // to_chars writes no terminating zero, so the length has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

// from_chars ignores the locale but accepts neither leading blanks nor a plus sign, so both are
// stepped over by hand first: " +1.5" gives 1.5. Reading stops at the first character that does
// not fit, so "0.5x" still gives 0.5.
float CvarFloat(const std::string& name) {
  const std::string text = rex::cvar::GetFlagByName(name);
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  if (begin < end && *begin == '+') ++begin;
  float value = 0;
  const auto result = std::from_chars(begin, end, value);
  // Covers an empty text and a number out of float's range as well.
  return result.ec == std::errc() ? value : 0.0f;
}

// On return the second slot is filled only if the first one is. "W, Up" finds its comma at 1,
// stores "W", continues at 2 and stores "Up" without the space.
std::array<std::string, 2> BindSlots(const std::string& text) {
  std::array<std::string, 2> slots;
  std::size_t start = 0;
  for (std::string& slot : slots) {
    if (start > text.size()) break;
    const std::size_t comma = text.find(',', start);
    slot = StripSpaces(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    // For "A," this makes start equal to the text's size, where substr still returns an empty
    // string instead of throwing.
    start = comma + 1;
  }
  // Moves a lone second token to the front; with both slots empty the swap changes nothing.
  if (slots[0].empty()) std::swap(slots[0], slots[1]);
  return slots;
}

// Writes the comma only between two filled slots, so clearing the first slot of "A,B" stores "B",
// and two empty slots store an empty text.
std::string JoinSlots(const std::array<std::string, 2>& slots) {
  if (slots[0].empty()) return slots[1];
  if (slots[1].empty()) return slots[0];
  return slots[0] + "," + slots[1];
}

// Rows of one group stand together: 0 to 6 are movement, 7 to 10 weapons, 11 to 15 combat and 16
// to 19 actions. kSecondColumn is 11, the first combat row, so a row added above it has to move
// that constant too. The game keys must be spelled as in FallbackDescriptions to have a fallback
// text.
const std::array<KeyRow, kKeyRowCount> kKeyRows{{
    {"keybind_lstick_up", LabelSource::kForward, nullptr, 0, 0},
    {"keybind_lstick_down", LabelSource::kBackward, nullptr, 0, 0},
    {"keybind_lstick_left", LabelSource::kLeft, nullptr, 0, 0},
    {"keybind_lstick_right", LabelSource::kRight, nullptr, 0, 0},
    {"keybind_a", LabelSource::kGame, "AButtonString", 0, 0},
    {"keybind_run", LabelSource::kHustleRun, nullptr, 0, 0},
    {"keybind_lstick_press", LabelSource::kGame, "LeftStickClickString", 0, 0},
    {"keybind_dpad_left", LabelSource::kWeapon, nullptr, 1, 1},
    {"keybind_dpad_right", LabelSource::kWeapon, nullptr, 2, 1},
    {"keybind_dpad_down", LabelSource::kWeapon, nullptr, 3, 1},
    {"keybind_dpad_up", LabelSource::kWeapon, nullptr, 4, 1},
    {"keybind_right_trigger", LabelSource::kGame, "RightTriggerString", 0, 2},
    {"keybind_left_trigger", LabelSource::kGame, "LeftTriggerString", 0, 2},
    {"keybind_right_shoulder", LabelSource::kGame, "RightBumperString", 0, 2},
    {"keybind_b", LabelSource::kGame, "BButtonString", 0, 2},
    {"keybind_rstick_press", LabelSource::kGame, "RightStickClickString", 0, 2},
    {"keybind_x", LabelSource::kGame, "XButtonString", 0, 3},
    {"keybind_y", LabelSource::kGame, "YButtonString", 0, 3},
    {"keybind_left_shoulder", LabelSource::kGame, "LeftBumperString", 0, 3},
    {"keybind_back", LabelSource::kGame, "BackButtonString", 0, 3},
}};

// The six left-hand rows come first, then the nine right-hand ones. Stick and D-pad rows stand for
// no single control and carry kCount, so the type has to be checked before the control is used.
const std::array<PadRow, kPadRowCount> kPadRows{{
    {PadRow::kControl, PadControl::kLeftTrigger, false},
    {PadRow::kControl, PadControl::kLeftShoulder, false},
    {PadRow::kLeftStick, PadControl::kCount, false},
    {PadRow::kControl, PadControl::kLeftThumb, false},
    {PadRow::kDpad, PadControl::kCount, false},
    {PadRow::kControl, PadControl::kBack, false},
    {PadRow::kControl, PadControl::kRightTrigger, true},
    {PadRow::kControl, PadControl::kRightShoulder, true},
    {PadRow::kControl, PadControl::kY, true},
    {PadRow::kControl, PadControl::kB, true},
    {PadRow::kControl, PadControl::kX, true},
    {PadRow::kControl, PadControl::kA, true},
    {PadRow::kRightStick, PadControl::kCount, true},
    {PadRow::kControl, PadControl::kRightThumb, true},
    {PadRow::kControl, PadControl::kStart, true},
}};

// The enumerator's value is the index, so kBits has to follow the declaration order of PadControl.
// A value past the table gives 0, a mask that matches no button.
std::uint32_t ControlBit(PadControl control) {
  static constexpr std::array<std::uint32_t, 16> kBits{
      0x1000, 0x2000, 0x4000, 0x8000, 0x100, 0x200, kLeftTriggerBit, kRightTriggerBit,
      0x40,   0x80,   0x20,   0x10,   0x1,   0x2,   0x4,             0x8};
  // The unsigned cast turns a negative value into a huge one, so the one comparison below covers
  // both ends.
  const auto index = static_cast<std::size_t>(control);
  return index < kBits.size() ? kBits[index] : 0;
}

// Compares positions in the enumeration: everything declared up to and including kBack passes.
// Moving an enumerator across kBack therefore changes what can be remapped.
bool Remappable(PadControl control) {
  return static_cast<int>(control) <= static_cast<int>(PadControl::kBack);
}

// The range is tested first because indexing the array does no check of its own. Stick and D-pad
// rows then drop out by type, before their kCount is looked at.
bool SelectablePadRow(int row) {
  return row >= 0 && row < kPadRowCount && kPadRows[row].type == PadRow::kControl &&
         Remappable(kPadRows[row].control);
}

// Built once by the lambda on the first call. A token can occur twice, as "Shift", "Ctrl" and
// "Alt" do for the left and right keys, so a search from token to key has to go on after its first
// match.
const std::vector<KeyName>& Keys() {
  static const std::vector<KeyName> keys = [] {
    std::vector<KeyName> k;
    static constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                               "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // SDL numbers the letters consecutively, so adding i to the code of A reaches each of them.
    for (int i = 0; i < 26; ++i) k.push_back({SDL_SCANCODE_A + i, kLetters[i]});
    // SDL numbers the digit row 1..9 then 0.
    k.push_back({SDL_SCANCODE_0, "0"});
    static constexpr const char* kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i) k.push_back({SDL_SCANCODE_1 + i, kDigits[i]});
    static constexpr const char* kF[] = {"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    // The names start at F2, so F1 is not offered as a binding. The bound 11 has to match the
    // length of kF.
    for (int i = 0; i < 11; ++i) k.push_back({SDL_SCANCODE_F2 + i, kF[i]});
    // Punctuation is spelled out as words. A raw "," could not be stored as a token, since
    // BindSlots splits the binding text at commas.
    const KeyName rest[] = {
        {SDL_SCANCODE_SPACE, "Space"},          {SDL_SCANCODE_TAB, "Tab"},
        {SDL_SCANCODE_LSHIFT, "Shift"},         {SDL_SCANCODE_RSHIFT, "Shift"},
        {SDL_SCANCODE_LCTRL, "Ctrl"},           {SDL_SCANCODE_RCTRL, "Ctrl"},
        {SDL_SCANCODE_LALT, "Alt"},             {SDL_SCANCODE_RALT, "Alt"},
        {SDL_SCANCODE_CAPSLOCK, "CapsLock"},    {SDL_SCANCODE_GRAVE, "Backtick"},
        {SDL_SCANCODE_MINUS, "Minus"},          {SDL_SCANCODE_EQUALS, "Plus"},
        {SDL_SCANCODE_COMMA, "Comma"},          {SDL_SCANCODE_PERIOD, "Period"},
        {SDL_SCANCODE_SEMICOLON, "Semicolon"},  {SDL_SCANCODE_SLASH, "Slash"},
        {SDL_SCANCODE_BACKSLASH, "Backslash"},  {SDL_SCANCODE_LEFTBRACKET, "LBracket"},
        {SDL_SCANCODE_RIGHTBRACKET, "RBracket"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
        {SDL_SCANCODE_INSERT, "Insert"},        {SDL_SCANCODE_HOME, "Home"},
        {SDL_SCANCODE_END, "End"},              {SDL_SCANCODE_PAGEUP, "PageUp"},
        {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    };
    k.insert(k.end(), std::begin(rest), std::end(rest));
    // SDL numbers the keypad 1 to 9 and then 0, like the digit row, so 0 is added apart from the
    // loop.
    k.push_back({SDL_SCANCODE_KP_0, "Numpad0"});
    static constexpr const char* kPad[] = {"Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5",
                                           "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
    for (int i = 0; i < 9; ++i) k.push_back({SDL_SCANCODE_KP_1 + i, kPad[i]});
    k.push_back({SDL_SCANCODE_KP_PLUS, "NumpadPlus"});
    k.push_back({SDL_SCANCODE_KP_MINUS, "NumpadMinus"});
    k.push_back({SDL_SCANCODE_KP_MULTIPLY, "NumpadStar"});
    k.push_back({SDL_SCANCODE_KP_DIVIDE, "NumpadSlash"});
    return k;
  }();
  return keys;
}

// Row 5, mnk_aim_toggle, takes t.aim, for example. A new keyboard setting needs an entry here at
// the same position and a higher bound in the test below; a row out of range gives an empty label.
const char* KeyboardSettingLabel(const ControlsMenuTexts& t, int row) {
  const char* labels[] = {t.mouse_sensitivity, t.aim_sensitivity, t.zoom_sensitivity, t.invert_y,
                          t.acceleration,      t.aim,             t.zoom,             t.run};
  return row >= 0 && row < 8 ? labels[row] : "";
}

// A line feed parts the main action from the extra one, as SplitDescription expects. The two
// vertical stick texts begin with a slash because PadRowDescription puts them behind the
// horizontal ones.
const std::map<std::string, std::string>& FallbackDescriptions() {
  static const std::map<std::string, std::string> table = {
      {"AButtonString", "Take Cover / Evade / Mantle\n(Hold for Hustle Run)"},
      {"AButtonAltString", "Take Cover/Mantle"},
      {"BButtonString", "Melee / Grenade Tag\n(Hold for Chainsaw/Bayonet)"},
      {"XButtonString", "Use / Revive / Meatshield\n(Hold to Pick Up)"},
      {"XButtonAltString", "Evade\n(Hold for Hustle Run)"},
      {"YButtonString", "Point of Interest / Curb Stomp\n(Hold to Execute)"},
      {"YButtonAltString", "Use / Revive / Meatshield\n(Hold to Pick Up)"},
      {"LeftTriggerString", "Aim"},
      {"RightTriggerString", "Shoot / Throw Grenade"},
      {"LeftBumperString", "Wristmap / Objectives"},
      {"RightBumperString", "Reload / Active Reload"},
      {"DPadString", "Switch Weapons"},
      {"LeftStickXString", "Strafe"},
      {"LeftStickYString", "/ Move"},
      {"LeftStickClickString", "(Click to Cover Crouch)\n(Aim & Click to Mark Target)"},
      {"RightStickXString", "Rotate"},
      {"RightStickYString", "/ Look"},
      {"RightStickClickString", "(Click to Zoom)"},
      {"RightStickClickAltString", "Point of Interest / Zoom / Execute"},
      {"BackButtonString", "Skip Cinematic / View Scoreboard"},
      {"StartButtonString", "Start / Pause (Options)"},
  };
  return table;
}

// Splits at the first line feed and cleans both parts: "Use / Revive / Meatshield\n(Hold to Pick
// Up)" gives "Use / Revive / Meatshield" and "Hold to Pick Up". Without a line feed the second
// part is empty.
std::pair<std::string, std::string> SplitDescription(std::string text) {
  for (char& c : text) {
    // With "\r\n" line ends this leaves a space before the feed, which Clean then trims.
    if (c == '\r') c = ' ';
  }
  const std::size_t feed = text.find('\n');
  if (feed == std::string::npos) return {Clean(text), {}};
  return {Clean(text.substr(0, feed)), Clean(text.substr(feed + 1))};
}

// Tries the translated names first, then the fixed symbols, then the keypad prefix, and otherwise
// shows the token itself, which is how letters and F keys come out.
std::string KeyLabel(const std::string& token, const ControlsMenuTexts& t) {
  if (token.empty()) return "-";
  // Rebuilt on each call because the texts depend on the language. Several spellings of one mouse
  // button, such as "Mouse4", "MB4" and "XButton1", share a label.
  const std::pair<const char*, const char*> named[] = {
      {"Space", t.space},          {"Shift", t.shift},          {"CapsLock", t.caps},
      {"LMB", t.left_click},       {"RMB", t.right_click},      {"MMB", t.middle_click},
      {"MiddleMouse", t.middle_click}, {"Mouse4", t.side_1},    {"MB4", t.side_1},
      {"XButton1", t.side_1},      {"Mouse5", t.side_2},        {"MB5", t.side_2},
      {"XButton2", t.side_2},      {"WheelUp", t.wheel_up},     {"WheelDown", t.wheel_down},
  };
  for (const auto& [name, text] : named) {
    if (token == name) return text;
  }
  static constexpr std::pair<const char*, const char*> kSymbols[] = {
      {"Control", "Ctrl"}, {"Backtick", "`"},   {"Minus", "-"},       {"Plus", "+"},        {"Comma", ","},
      {"Period", "."},     {"Semicolon", ";"},  {"Slash", "/"},       {"Backslash", "\\"},  {"LBracket", "["},
      {"RBracket", "]"},   {"Quote", "'"},      {"PageUp", "PgUp"},   {"PageDown", "PgDn"}, {"Insert", "Ins"},
  };
  for (const auto& [name, symbol] : kSymbols) {
    if (token == name) return symbol;
  }
  // "Numpad5" becomes "Num 5" and "NumpadPlus" becomes "Num Plus".
  if (token.size() >= 6 && token.compare(0, 6, "Numpad") == 0) return "Num " + token.substr(6);
  return token;
}

// Only scheme 1 switches to the alternate keys. Scheme 2 keeps the standard ones, because
// PadRowDescription has already replaced the control by the one it acts as.
const char* DescriptionKey(PadControl control, int scheme) {
  const bool alt = scheme == 1;
  switch (control) {
    case PadControl::kA: return alt ? "AButtonAltString" : "AButtonString";
    case PadControl::kB: return "BButtonString";
    case PadControl::kX: return alt ? "XButtonAltString" : "XButtonString";
    case PadControl::kY: return alt ? "YButtonAltString" : "YButtonString";
    case PadControl::kLeftShoulder: return "LeftBumperString";
    case PadControl::kRightShoulder: return "RightBumperString";
    case PadControl::kLeftTrigger: return "LeftTriggerString";
    case PadControl::kRightTrigger: return "RightTriggerString";
    case PadControl::kLeftThumb: return "LeftStickClickString";
    case PadControl::kRightThumb: return alt ? "RightStickClickAltString" : "RightStickClickString";
    case PadControl::kBack: return "BackButtonString";
    case PadControl::kStart: return "StartButtonString";
    default: return "DPadString";
  }
}

// An entry from the game wins even when its text is empty; the fallback is asked only when the key
// is missing.
std::string TextOf(const menu::GameControlsTexts& game, const std::string& key) {
  if (auto it = game.buttons.find(key); it != game.buttons.end()) return it->second;
  const auto& fallback = FallbackDescriptions();
  if (auto it = fallback.find(key); it != fallback.end()) return it->second;
  return {};
}

std::pair<std::string, std::string> PadRowDescription(const menu::GameControlsTexts& game, const PadRow& row,
                                                      int scheme, const rex::input::PadLayout& layout) {
  // Keeps the first line only, so a second line in a stick text is dropped.
  auto main_of = [&](const char* key) { return SplitDescription(TextOf(game, key)).first; };
  switch (row.type) {
    // With the fallback texts this joins "Strafe" and "/ Move" into "Strafe / Move".
    case PadRow::kLeftStick: return {main_of("LeftStickXString") + " " + main_of("LeftStickYString"), {}};
    case PadRow::kRightStick: return {main_of("RightStickXString") + " " + main_of("RightStickYString"), {}};
    case PadRow::kDpad: return SplitDescription(TextOf(game, "DPadString"));
    case PadRow::kControl: break;
  }
  PadControl acting = row.control;
  const auto index = static_cast<std::size_t>(row.control);
  // In the custom scheme the row shows what its control has been mapped to: if the layout holds kX
  // at kA's position, the A row shows the text of X. A control outside the layout keeps its own
  // text.
  if (scheme == 2 && index < layout.size()) acting = layout[index];
  return SplitDescription(TextOf(game, DescriptionKey(acting, scheme)));
}

// The custom name comes from the menu's own texts, the other names from the game when it has them.
// The English words are the last resort.
std::string SchemeName(const menu::GameControlsTexts& game, const ControlsMenuTexts& texts, int scheme) {
  if (scheme == 2) return Upper(texts.custom);
  if (auto it = game.value_names.find(kControlSchemeSetting);
      it != game.value_names.end() && static_cast<std::size_t>(scheme) < it->second.size()) {
    return Upper(it->second[scheme]);
  }
  return scheme == 0 ? "DEFAULT" : "ALTERNATE";
}

// A label the game does not supply is replaced by the setting's number, so the row is not left
// blank.
std::string SettingLabel(const menu::GameControlsTexts& game, int psid) {
  if (auto it = game.setting_labels.find(psid); it != game.setting_labels.end()) return it->second;
  return std::to_string(psid);
}

// The game's names are matched by position in row.ids, not by value: for setting 375 the value 0
// sits at index 1 and takes the second name. A value not in the list keeps index 0 and takes the
// first name. Without a name the number itself is shown.
std::string SettingValueName(const menu::GameControlsTexts& game, const SettingRow& row, std::uint32_t value) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < row.ids.size(); ++i) {
    if (row.ids[i] == value) index = i;
  }
  if (auto it = game.value_names.find(row.psid); it != game.value_names.end() && index < it->second.size()) {
    return it->second[index];
  }
  return std::to_string(value);
}

}  // namespace tolva::controls
