/*
 * Turns the state of pads and keys into presses the online menus can act on, fits their texts into
 * a byte limit, and passes their requests on to the script and settings code. A press is the
 * difference between two reads of a pad, so a menu must hand ReadPads the same button map on each
 * frame. The slot list given to ReadPads also feeds PadIds and GlyphPad, which pick pads out of
 * it. The rest are thin forwards, with no state kept here.
 */
#include "online/menu_input.h"

#include <algorithm>
#include <cstdio>

#include "menu/pc_options.h"
#include "menu/settings_writer.h"
#include "online/sound_playback.h"
#include "rex/memory/endian.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva::online {

std::vector<PadPress> ReadPads(rex::input::InputSystem* input,
                               const std::vector<input::PlayerAssignment::Slot>& slots, Buttons& previous,
                               int stick, kitobj028::LastUsedInput* last) {
  std::vector<PadPress> presses;
  if (!input) return presses;
  // A menu under another keeps up with the pads but acts on none of their presses.
  const bool acts = rex::ui::DrawingDialogHasInput();
  for (const auto& slot : slots) {
    if (slot.keyboard) continue;
    rex::input::X_INPUT_STATE state{};
    // A failed read leaves the pad's entry in `previous` alone, so a button held across the gap is
    // not a new press afterwards.
    if (input->GetDeviceState(slot.device.id, &state) != 0) continue;
    std::uint16_t buttons = rex::memory::ByteSwap(state.gamepad.buttons);
    const int x = static_cast<std::int16_t>(rex::memory::ByteSwap(state.gamepad.thumb_lx));
    const int y = static_cast<std::int16_t>(rex::memory::ByteSwap(state.gamepad.thumb_ly));
    // The stick is folded in before the comparison below, so a stick held over gives one press,
    // not one per frame.
    if (stick & kStickVertical) {
      if (y >= kStickPress) buttons |= kUp;
      if (y <= -kStickPress) buttons |= kDown;
    }
    if (stick & kStickHorizontal) {
      if (x <= -kStickPress) buttons |= kLeft;
      if (x >= kStickPress) buttons |= kRight;
    }
    auto it = previous.find(slot.device.id);
    // Only bits that were up last time count: 0x1000 before and 0x1001 now gives 0x0001. The first
    // read gives 0, so the button that opened a menu does not act in it.
    const std::uint16_t pressed =
        it == previous.end() || !acts ? 0 : static_cast<std::uint16_t>(buttons & ~it->second);
    // Stored even when `acts` is false; otherwise a button pressed in the menu above and still
    // held would count here once that one closes.
    previous[slot.device.id] = buttons;
    if (pressed && last) last->NotePad(slot.device.id);
    presses.push_back({slot.device.id, pressed});
  }
  return presses;
}

std::vector<rex::input::DeviceId> PadIds(const std::vector<input::PlayerAssignment::Slot>& slots) {
  std::vector<rex::input::DeviceId> ids;
  for (const auto& slot : slots)
    if (!slot.keyboard) ids.push_back(slot.device.id);
  return ids;
}

// The result points into `slots`, so it is valid only while that vector lives unchanged.
const rex::input::DeviceInfo* GlyphPad(const kitobj028::LastUsedInput& last,
                                       const std::vector<input::PlayerAssignment::Slot>& slots, bool any_player) {
  if (last.keyboard()) return nullptr;
  for (const auto& slot : slots)
    if (!slot.keyboard && slot.device.id == last.pad()) return &slot.device;
  for (const auto& slot : slots)
    if (!slot.keyboard && slot.player == 0) return &slot.device;
  if (any_player)
    for (const auto& slot : slots)
      if (!slot.keyboard) return &slot.device;
  return nullptr;
}

bool KeyPressed(int scancode, bool repeat) {
  return ImGui::GetCurrentContext() && rex::ui::DrawingDialogHasInput() && ImGui::IsKeyPressed(scancode, repeat);
}

bool KeyDown(int scancode) { return ImGui::GetCurrentContext() && ImGui::IsKeyDown(scancode); }

namespace {

// `text` cut to at most `bytes` - 1 bytes, at a character boundary.
std::string CutUtf8(std::string text, std::size_t bytes) {
  if (bytes == 0) return {};
  if (text.size() < bytes) return text;
  // `text[end]` is the first byte dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: "aé" (61 C3 A9) with `bytes` 3 goes from 2 to 1 and leaves "a".
  std::size_t end = bytes - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string FormatText(const char* pattern, const std::string& value, std::size_t bytes) {
  // The first call only measures; the extra byte below holds the terminator and is dropped again.
  const int size = std::snprintf(nullptr, 0, pattern, value.c_str());
  if (size < 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, value.c_str());
  out.resize(static_cast<std::size_t>(size));
  return CutUtf8(std::move(out), bytes);
}

std::string FormatNumber(const char* pattern, int value, std::size_t bytes) {
  std::string out(bytes, '\0');
  const int size = std::snprintf(out.data(), out.size(), pattern, value);
  out.resize(size < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), bytes - 1));
  return CutUtf8(std::move(out), bytes);
}

std::string FormatNumbers(const char* pattern, int first, int second, std::size_t bytes) {
  std::string out(bytes, '\0');
  const int size = std::snprintf(out.data(), out.size(), pattern, first, second);
  out.resize(size < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), bytes - 1));
  return CutUtf8(std::move(out), bytes);
}

// The qualifier matters: the bare name would find this function and recurse.
std::uint32_t MenuLanguage() { return tolva::MenuLanguage(); }

void PlayMenuSound(script::MenuSound sound) { script::PlayMenuSound(sound); }


void StoreSetting(const std::string& name, const std::string& value, bool quoted) {
  menu::StoreControlsSetting(name, value, quoted);
}

void JoinSystemLinkPartyInRoom() { script::JoinSystemLinkPartyInRoom(); }

const char* TakeOnlineMenuNotice() { return script::TakeOnlineMenuNotice(); }

void RequestMatchmadeLobby(int playlist) { script::RequestMatchmadeLobby(playlist); }

void RequestMatchInvite() { script::RequestMatchInvite(); }

void RequestJournal() { script::RequestJournal(); }

script::Menus WhereInMenus() { return script::WhereInMenus(); }

void InstallGameHooks() {
  kitobj034::SetEffectsVolumeReader([](std::uint32_t& bits) { return script::ReadProfileSetting(0, 42, bits); });
  kitobj034::SetSettingStore(StoreSetting);
}

}  // namespace tolva::online
