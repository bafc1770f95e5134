// The controls menu's model: construction and closing, the frame's input,
// the four page handlers and the capture of a new key or pad button.
#include "menu_dialogs/controls_menu.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "menu_dialogs/controls_rows.h"
#include "menu_dialogs/dialog_shared.h"
#include "rex/cvar.h"
#include "script/script.h"

namespace tolva {
namespace {

using controls::BindSlots;
using controls::JoinSlots;
using controls::kKeyRowCount;
using controls::kKeyRows;
using controls::kPadRowCount;
using controls::kPadRows;
using controls::SelectablePadRow;
using rex::input::PadControl;
using script::MenuSound;

constexpr std::uint32_t kUp = rex::input::X_INPUT_GAMEPAD_DPAD_UP;
constexpr std::uint32_t kDown = rex::input::X_INPUT_GAMEPAD_DPAD_DOWN;
constexpr std::uint32_t kLeft = rex::input::X_INPUT_GAMEPAD_DPAD_LEFT;
constexpr std::uint32_t kRight = rex::input::X_INPUT_GAMEPAD_DPAD_RIGHT;

// Checks that the dialog being drawn has the input first, so keys meant for another dialog on top
// are ignored. With repeat off, a held key counts once.
bool Pressed(int scancode, bool repeat = false) {
  return rex::ui::DrawingDialogHasInput() && ImGui::IsKeyPressed(scancode, repeat);
}

// The context test comes first because ImGui's key query needs a current context.
bool EscapePressed() { return ImGui::GetCurrentContext() && Pressed(SDL_SCANCODE_ESCAPE); }

double SecondsSince(menu::DialogClock::time_point then) {
  return std::chrono::duration<double>(menu::DialogNow() - then).count();
}

std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }
float BitsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

std::string Store(const std::string& cvar) { return rex::cvar::GetFlagByName(cvar); }

// The default file's value beside the settings, else the option's own default.
void RestoreDefault(const char* cvar, bool quoted) {
  std::string value = menu::ControlsSettingDefault(cvar);
  // An empty default falls back to the option's built-in one. The reset has to come before the
  // read, or the old value would be written back.
  if (value.empty()) {
    rex::cvar::ResetToDefault(cvar);
    value = Store(cvar);
  }
  menu::StoreControlsSetting(cvar, value, quoted);
}

}  // namespace

ControlsMenu::ControlsMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                           input::PlayerAssignment* assignment, Kind kind, std::uint32_t language,
                           ImFont* title_font, ImFont* body_font, std::atomic<ControlsMenu*>* owner)
    : ImGuiDialog(drawer),
      input_(input),
      assignment_(assignment),
      kind_(kind),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      owner_(owner),
      game_texts_(menu::ControlsTextsFromGame()),
      opened_(menu::DialogNow()),
      last_input_(input),
      layout_(rex::input::ParsePadLayout(rex::cvar::GetFlagByName("pad_remap"))) {
  // The custom scheme lives in pad_custom and wins over the profile, which can only tell 0 from 1.
  // If the flag is not "true" and the profile can't be read, the scheme stays 0.
  if (rex::cvar::GetFlagByName("pad_custom") == "true") {
    scheme_ = 2;
  } else if (std::uint32_t value = 0;
             script::ReadProfileSetting(controls::kProfileUser, controls::kControlSchemeSetting, value)) {
    scheme_ = value == 1 ? 1 : 0;
  }
  // The block is taken under this menu's address, and OnClose lifts it with the same one. The
  // pointer request below is paired there too.
  if (assignment_) assignment_->SetBlocked(true, this);
  // The menu takes clicks: the game gives the pointer back while it is open.
  if (input_) input_->NeedPointer(true);
  script::PlayMenuSound(MenuSound::kOpen);
}

// Gives nothing back: the input block, the pointer and the owner's pointer are released in
// OnClose, which must run before the menu goes away.
ControlsMenu::~ControlsMenu() = default;

// Turns each pad's held buttons into new presses by comparing them with the last read. Each call
// uses up the presses it finds, so only one reader may run per frame; a second would see none.
template <typename OnPressed>
void ControlsMenu::ReadPads(bool with_sticks, OnPressed on_pressed) {
  if (!assignment_ || !input_) return;
  for (const input::PlayerAssignment::Slot& slot : assignment_->Slots()) {
    if (slot.keyboard) continue;
    rex::input::X_INPUT_STATE state{};
    // A non-zero result means the read failed. The pad is skipped and its remembered buttons stay
    // as they were.
    if (input_->GetDeviceState(slot.device.id, &state) != 0) continue;
    const auto& pad = state.gamepad;
    std::uint32_t held = std::byteswap(pad.buttons);
    if (with_sticks) {
      // The state is big-endian. The swap is done on the unsigned 16 bits and the sign restored
      // afterwards: 0xE0B1 becomes 0xB1E0, which is -20000 and just counts as left.
      const int x = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(pad.thumb_lx)));
      const int y = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(pad.thumb_ly)));
      if (x <= -kStickPress) held |= kLeft;
      if (x >= kStickPress) held |= kRight;
      if (y >= kStickPress) held |= kUp;
      if (y <= -kStickPress) held |= kDown;
    }
    if (pad.left_trigger > kTriggerPress) held |= controls::kLeftTriggerBit;
    if (pad.right_trigger > kTriggerPress) held |= controls::kRightTriggerBit;
    // try_emplace leaves an existing entry alone, so it->second is still the previous read here.
    // With 0x1000 held before and 0x1010 now, only 0x0010 is pressed.
    auto [it, first_read] = previous_buttons_.try_emplace(slot.device.id, held);
    // A pad seen for the first time presses nothing: what it holds now was
    // pressed before the menu saw it.
    const std::uint32_t pressed = first_read || !HasInput() ? 0 : held & ~it->second;
    // Stored even when the menu has no input, so a button pressed under another dialog and still
    // held is not taken for a new press later.
    it->second = held;
    on_pressed(slot.device.id, pressed);
  }
}

ControlsMenu::Actions ControlsMenu::ReadActions() {
  Actions actions;
  // Keys are ignored on the first call, so the key press that opened the menu can't also act in
  // it. Pads get the same protection from their first read in ReadPads.
  if (keyboard_ready_ && ImGui::GetCurrentContext()) {
    if (Pressed(SDL_SCANCODE_UP, true)) actions.vertical = -1;
    if (Pressed(SDL_SCANCODE_DOWN, true)) actions.vertical = 1;
    if (Pressed(SDL_SCANCODE_LEFT, true)) actions.horizontal = -1;
    if (Pressed(SDL_SCANCODE_RIGHT, true)) actions.horizontal = 1;
    if (Pressed(SDL_SCANCODE_TAB)) actions.tab = 1;
    if (kind_ == kController) {
      if (Pressed(SDL_SCANCODE_Q)) actions.scheme = -1;
      if (Pressed(SDL_SCANCODE_E)) actions.scheme = 1;
    }
    if (Pressed(SDL_SCANCODE_RETURN) || Pressed(SDL_SCANCODE_KP_ENTER)) actions.accept = true;
    if (Pressed(SDL_SCANCODE_DELETE)) actions.clear = true;
    if (Pressed(SDL_SCANCODE_F1)) actions.defaults = true;
    if (Pressed(SDL_SCANCODE_ESCAPE)) actions.back = true;
    last_input_.NoteKeyboard();
  }
  keyboard_ready_ = true;
  // Runs after the keyboard, so a pad's direction replaces the arrow keys' in the same frame. Pads
  // report new presses only, so a held direction does not repeat as an arrow key does.
  ReadPads(true, [&](rex::input::DeviceId id, std::uint32_t pressed) {
    if (pressed == 0) return;
    if (pressed & (kUp | kDown)) actions.vertical = pressed & kDown ? 1 : -1;
    if (pressed & (kLeft | kRight)) actions.horizontal = pressed & kRight ? 1 : -1;
    if (pressed & (controls::kLeftTriggerBit | controls::kRightTriggerBit))
      actions.tab = pressed & controls::kRightTriggerBit ? 1 : -1;
    const std::uint32_t shoulders = rex::input::X_INPUT_GAMEPAD_LEFT_SHOULDER | rex::input::X_INPUT_GAMEPAD_RIGHT_SHOULDER;
    if (pressed & shoulders) actions.scheme = pressed & rex::input::X_INPUT_GAMEPAD_RIGHT_SHOULDER ? 1 : -1;
    if (pressed & rex::input::X_INPUT_GAMEPAD_A) actions.accept = true;
    if (pressed & rex::input::X_INPUT_GAMEPAD_Y) actions.defaults = true;
    if ((pressed & rex::input::X_INPUT_GAMEPAD_X) && kind_ == kKeyboardMouse) actions.clear = true;
    if (pressed & (rex::input::X_INPUT_GAMEPAD_B | rex::input::X_INPUT_GAMEPAD_START)) actions.back = true;
    last_input_.NotePad(id);
  });
  return actions;
}

// Prefers the pad used last, then player 0's, then the first one in the list; null if there is
// none. The result points to a per-thread copy that the next call on that thread overwrites.
const rex::input::DeviceInfo* ControlsMenu::ShownController() const {
  thread_local rex::input::DeviceInfo shown;
  if (!assignment_) return nullptr;
  const std::vector<input::PlayerAssignment::Slot> slots = assignment_->Slots();
  const input::PlayerAssignment::Slot* chosen = nullptr;
  for (const auto& s : slots) {
    if (!s.keyboard && s.device.id == last_input_.pad()) {
      chosen = &s;
      break;
    }
  }
  for (const auto& s : slots) {
    if (!chosen && !s.keyboard && s.player == 0) chosen = &s;
  }
  for (const auto& s : slots) {
    if (!chosen && !s.keyboard) chosen = &s;
  }
  if (!chosen) return nullptr;
  // Copied because chosen points into the local slots vector, which is gone after the return.
  shown = chosen->device;
  return &shown;
}

// Returns the first new press, or kCount for none. If several buttons go down together, the lowest
// control number on the first such pad wins. The left stick is left out, so it can't pass for the
// d-pad.
PadControl ControlsMenu::ReadPadPress() {
  PadControl result = PadControl::kCount;
  ReadPads(false, [&](rex::input::DeviceId, std::uint32_t pressed) {
    // Only the search ends here; ReadPads still goes on to the other pads and updates their
    // remembered buttons.
    if (result != PadControl::kCount) return;
    for (int c = 0; c < static_cast<int>(PadControl::kCount); ++c) {
      if (pressed & controls::ControlBit(static_cast<PadControl>(c))) {
        result = static_cast<PadControl>(c);
        return;
      }
    }
  });
  return result;
}

// An empty result without cancel means nothing was pressed yet. Escape is tested first, so it
// cancels and can't be bound. Keys come before mouse buttons, and those before the wheel.
std::string ControlsMenu::ReadKeyPress(bool& cancel) {
  cancel = EscapePressed();
  if (cancel || !ImGui::GetCurrentContext()) return {};
  for (const controls::KeyName& key : controls::Keys()) {
    if (Pressed(key.key)) return key.token;
  }
  // Under another dialog the pointer is that one's.
  if (!rex::ui::DrawingDialogHasInput()) return {};
  for (int button = 0; button < static_cast<int>(controls::kMouse.size()); ++button) {
    if (ImGui::IsMouseClicked(button, false)) return controls::kMouse[button];
  }
  const float wheel = ImGui::GetIO().MouseWheel;
  if (wheel > 0) return "WheelUp";
  if (wheel < 0) return "WheelDown";
  return {};
}

void ControlsMenu::StoreBinding(int row, const std::array<std::string, 2>& slots) {
  menu::StoreControlsSetting(kKeyRows[row].cvar, JoinSlots(slots), true);
}

void ControlsMenu::HandleKeyboardAssignment(const Actions& actions) {
  if (waiting_) {
    bool cancel = false;
    const std::string token = ReadKeyPress(cancel);
    // The time limit is tested before the token, so a key that arrives too late is dropped and the
    // old binding stays.
    if (cancel || SecondsSince(waiting_since_) > kWaitSeconds) {
      waiting_ = false;
      return;
    }
    if (token.empty()) return;
    waiting_ = false;
    std::array<std::string, 2> slots = BindSlots(Store(kKeyRows[row_].cvar));
    // Kept before anything changes, for the swap below. If this slot holds E and the new key W
    // belongs to another row, that row gets E; if this slot was empty, the other one becomes
    // empty.
    const std::string previous = slots[slot_];
    // The key leaves the row that had it, which takes the replaced key instead.
    for (int other = 0; other < kKeyRowCount; ++other) {
      if (other == row_) continue;
      std::array<std::string, 2> theirs = BindSlots(Store(kKeyRows[other].cvar));
      for (std::string& s : theirs) {
        if (s != token) continue;
        s = previous;
        StoreBinding(other, theirs);
      }
    }
    // The same key in this row's other slot is removed before the new one is set; the other way
    // round the new entry would be erased too. Binding W to the second slot of {W, E} leaves only
    // W, in the second slot.
    for (std::string& s : slots) {
      if (s == token) s.clear();
    }
    slots[slot_] = token;
    StoreBinding(row_, slots);
    return;
  }
  // Adding the count keeps the remainder from going negative: from row 0, up gives (0 - 1 + n) %
  // n, the last row.
  if (actions.vertical != 0) row_ = (row_ + actions.vertical + kKeyRowCount) % kKeyRowCount;
  // Stops at the ends instead of wrapping: right from slot 1 gives 2, which is held at 1, and left
  // from 0 gives -1, held at 0.
  if (actions.horizontal != 0) slot_ = slot_ + actions.horizontal > 0 ? 1 : 0;
  if (actions.accept) {
    // Capture starts on the next frame, so the Enter press that began it is not bound itself.
    waiting_ = true;
    waiting_since_ = menu::DialogNow();
    // Drops wheel movement already gathered, which the capture would otherwise take for WheelUp or
    // WheelDown.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().MouseWheel = 0;
  }
  if (actions.clear) {
    std::array<std::string, 2> slots = BindSlots(Store(kKeyRows[row_].cvar));
    slots[slot_].clear();
    StoreBinding(row_, slots);
  }
  if (actions.defaults) {
    for (const controls::KeyRow& row : kKeyRows) RestoreDefault(row.cvar, true);
  }
}

void ControlsMenu::HandleControllerAssignment(const Actions& actions) {
  if (waiting_) {
    // Only Escape or the time limit cancels, since pad buttons are what is being captured.
    if (EscapePressed() || SecondsSince(waiting_since_) > kWaitSeconds) {
      waiting_ = false;
      return;
    }
    const PadControl pressed = ReadPadPress();
    if (pressed == PadControl::kCount) return;
    waiting_ = false;
    // A button that can't be remapped ends the wait and changes nothing.
    if (!controls::Remappable(pressed)) return;
    // Swapping two entries, rather than overwriting one, keeps each control in the layout as often
    // as before, so no action loses its button.
    std::swap(layout_[static_cast<std::size_t>(kPadRows[row_].control)], layout_[static_cast<std::size_t>(pressed)]);
    menu::StoreControlsSetting("pad_remap", rex::input::FormatPadLayout(layout_), true);
    return;
  }
  if (actions.scheme != 0) {
    // Left from scheme 0 gives (0 - 1 + 3) % 3 = 2, the custom one. The profile is then written as
    // 0 and pad_custom tells the two apart on the next opening.
    scheme_ = (scheme_ + actions.scheme + 3) % 3;
    script::WriteProfileSetting(controls::kProfileUser, controls::kControlSchemeSetting, scheme_ == 1 ? 1 : 0);
    menu::StoreControlsSetting("pad_custom", scheme_ == 2 ? "true" : "false", false);
  }
  // The rows below can be changed in the custom scheme only.
  if (scheme_ != 2) return;
  if (actions.vertical != 0) {
    // Steps over rows that can't be selected. The loop is bounded by the row count, so it ends
    // back at the starting row if no other row qualifies.
    for (int step = 0; step < kPadRowCount; ++step) {
      row_ = ((row_ + actions.vertical) % kPadRowCount + kPadRowCount) % kPadRowCount;
      if (SelectablePadRow(row_)) break;
    }
  }
  if (actions.horizontal != 0) {
    // Left and right both jump to the first selectable row of the other column, not to the one at
    // the same height.
    const bool right = row_ >= 0 && row_ < kPadRowCount && kPadRows[row_].right;
    for (int r = 0; r < kPadRowCount; ++r) {
      if (kPadRows[r].right != right && SelectablePadRow(r)) {
        row_ = r;
        break;
      }
    }
  }
  if (actions.accept && ShownController() && SelectablePadRow(row_)) {
    waiting_ = true;
    waiting_since_ = menu::DialogNow();
  }
  if (actions.defaults) {
    layout_ = rex::input::IdentityPadLayout();
    menu::StoreControlsSetting("pad_remap", rex::input::FormatPadLayout(layout_), true);
  }
}

void ControlsMenu::HandleKeyboardSettings(const Actions& actions) {
  const auto& rows = controls::KeyboardSettings();
  const int n = static_cast<int>(rows.size());
  if (actions.vertical != 0) row_ = (row_ + actions.vertical + n) % n;
  if (actions.horizontal != 0 && row_ >= 0 && row_ < n) {
    const controls::SettingRow& row = rows[row_];
    if (row.slider) {
      // Moves one step and clamps, so a press at either end keeps the limit.
      float value = controls::CvarFloat(row.cvar) + static_cast<float>(actions.horizontal) * row.step;
      value = std::clamp(value, row.min, row.max);
      menu::StoreControlsSetting(row.cvar, controls::FormatFloat(value), false);
    } else {
      const int count = static_cast<int>(row.values.size());
      const std::string current = Store(row.cvar);
      // A stored value that is not in the list counts as the first choice. With three values, left
      // from index 0 gives (0 + 3 - 1) % 3 = 2, so the choices wrap.
      int i = 0;
      for (int k = 0; k < count; ++k) {
        if (row.values[k] == current) {
          i = k;
          break;
        }
      }
      menu::StoreControlsSetting(row.cvar, row.values[((i + count + actions.horizontal) % count + count) % count],
                                 false);
    }
  }
  if (actions.defaults) {
    for (const controls::SettingRow& row : rows) RestoreDefault(row.cvar, false);
  }
}

void ControlsMenu::HandleControllerSettings(const Actions& actions) {
  const auto& rows = controls::ControllerSettings();
  const int n = static_cast<int>(rows.size());
  if (actions.vertical != 0) row_ = (row_ + actions.vertical + n) % n;
  if (actions.horizontal != 0 && row_ >= 0 && row_ < n) {
    const controls::SettingRow& row = rows[row_];
    std::uint32_t value = 0;
    // These settings live in the game's profile, not in cvars. If the read fails, the press
    // changes nothing.
    if (script::ReadProfileSetting(controls::kProfileUser, row.psid, value)) {
      if (row.slider) {
        const float v = BitsFloat(value);
        // Rounds to a whole multiple of the step, so an odd stored value falls into line: with a
        // step of 0.5, right from 1.2 gives 1.7 / 0.5 = 3.4, rounded to 3, so 1.5. The step must
        // not be zero.
        float next = row.step * std::round((v + row.step * static_cast<float>(actions.horizontal)) / row.step);
        next = std::clamp(next, row.min, row.max);
        script::WriteProfileSetting(controls::kProfileUser, row.psid, FloatBits(next));
      } else {
        const int count = static_cast<int>(row.ids.size());
        int i = 0;
        for (int k = 0; k < count; ++k) {
          if (row.ids[k] == value) {
            i = k;
            break;
          }
        }
        script::WriteProfileSetting(controls::kProfileUser, row.psid,
                                    row.ids[((i + count + actions.horizontal) % count + count) % count]);
      }
    }
  }
  if (actions.defaults) {
    // Written without reading first, so the defaults are sent even when the profile can't be read.
    // Sensitivities need their float turned into bits; the other values are passed as they stand.
    for (const auto& [psid, value] : controls::kControllerDefaults)
      script::WriteProfileSetting(controls::kProfileUser, psid, value);
    for (int psid : controls::kSensitivitySettings)
      script::WriteProfileSetting(controls::kProfileUser, psid, FloatBits(controls::kDefaultSensitivity));
  }
}

void ControlsMenu::OnDraw(ImGuiIO& io) {
  if (!assignment_ || !input_) {
    Close();
    return;
  }
  if (closing_) {
    // The menu stays open, without drawing, until the closing input is let go. Until then OnClose
    // has not run and the input block holds.
    if (!menu::CloseInputStillHeld(input_, *assignment_)) Close();
    return;
  }
  // During a capture ReadActions must not run: it would use up the pad press that ReadPadPress is
  // waiting for, and keys would move the selection. Escape then ends the capture, not the menu.
  const Actions actions = waiting_ ? Actions{} : ReadActions();
  if (!waiting_ && actions.back) {
    script::PlayMenuSound(MenuSound::kBack);
    closing_ = true;
    return;
  }
  const int row_before = row_;
  const bool waiting_before = waiting_;
  const auto& rows = kind_ == kKeyboardMouse ? controls::KeyboardSettings() : controls::ControllerSettings();
  // The sound is chosen before the handlers run, while row_ is still the row the press applies to.
  if (tab_ == 1 && row_ >= 0 && row_ < static_cast<int>(rows.size()) && actions.horizontal != 0 &&
      rows[row_].slider) {
    script::PlayMenuSound(actions.horizontal < 0 ? MenuSound::kSliderLeft : MenuSound::kSliderRight);
  } else if (actions.tab != 0 || actions.scheme > 0 || actions.horizontal > 0) {
    script::PlayMenuSound(MenuSound::kRight);
  } else if (actions.scheme < 0 || actions.horizontal < 0) {
    script::PlayMenuSound(MenuSound::kLeft);
  }
  if (actions.accept || actions.clear || actions.defaults) script::PlayMenuSound(MenuSound::kAccept);

  // A page change drops the frame's other actions. Row and slot go back to 0 because the pages
  // have different tables, and an old row could lie outside the new one.
  if (actions.tab != 0 && !waiting_) {
    tab_ = 1 - tab_;
    row_ = 0;
    slot_ = 0;
  } else if (kind_ == kKeyboardMouse) {
    tab_ == 0 ? HandleKeyboardAssignment(actions) : HandleKeyboardSettings(actions);
  } else {
    tab_ == 0 ? HandleControllerAssignment(actions) : HandleControllerSettings(actions);
  }
  if (kind_ == kController && tab_ == 0 && !SelectablePadRow(row_)) row_ = 0;
  // Compares row numbers, so wrapping from the last row to the first plays the up sound. Page
  // changes and captures stay silent here.
  if (!waiting_before && actions.tab == 0 && row_ != row_before)
    script::PlayMenuSound(row_ > row_before ? MenuSound::kDown : MenuSound::kUp);
  DrawFrame(io);
}

void ControlsMenu::OnClose() {
  script::PlayMenuSound(MenuSound::kClose);
  if (assignment_) assignment_->SetBlocked(false, this);
  if (input_) input_->NeedPointer(false);
  // compare_exchange_strong needs a variable it can overwrite. The owner's pointer is cleared only
  // if it still names this menu, so one set for another menu survives.
  ControlsMenu* self = this;
  if (owner_) owner_->compare_exchange_strong(self, nullptr);
}

}  // namespace tolva
