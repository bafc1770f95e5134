#pragma once
// The shared drawing and input kit of the co-op, online and PC menus: text
// placement, cut panels, pad and keyboard icons, the pad family a device
// looks like with its button names and glyphs, and the input used last.
// Everything draws straight into the caller's draw list; nothing is kept.
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "rex/input/input_system.h"

namespace tolva::kitobj028 {

// Palette: (alpha << 24) | 0xBBGGRR; alpha is not clamped.
inline ImU32 Panel(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x191614u; }
inline ImU32 PanelSolid(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x1B1816u; }
inline ImU32 Steel(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x2F2A26u; }
inline ImU32 SteelLine(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x423B36u; }
inline ImU32 Accent(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x1CB8FFu; }
inline ImU32 Text(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0xDAE6ECu; }
inline ImU32 TextDim(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x909CA2u; }
inline ImU32 TextFaint(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x60696Du; }
inline ImU32 Ok(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x6ABF8Fu; }
inline ImU32 ErrorText(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x8888FFu; }

enum PadLook : int { kDualSense = 0, kDualShock4 = 1, kXbox = 2, kSwitchPro = 3, kGeneric = 4 };

enum PadPoint : int {
  kA = 0,
  kB = 1,
  kX = 2,
  kY = 3,
  kLeftShoulder = 4,
  kRightShoulder = 5,
  kLeftTrigger = 6,
  kRightTrigger = 7,
  kLeftStick = 8,
  kRightStick = 9,
  kDpad = 10,
  kBack = 11,
  kStart = 12,
};

// A trigger above this counts as held.
inline constexpr int kTriggerHeld = 30;

// These three take texts as the service or the player gives them: characters
// beyond U+FFFF draw through their stand-ins (rex/ui/wide_characters.h).
void AddTextCentered(ImDrawList* draw_list, ImFont* font, float size, ImVec2 center, ImU32 color, const char* text);
void AddTextMiddleLeft(ImDrawList* draw_list, ImFont* font, float size, ImVec2 left_middle, ImU32 color,
                       const char* text);
// `text` as drawn, or its longest whole-character prefix with "..." that fits; "..." at least.
std::string Fit(ImFont* font, float size, const std::string& text, float max_width);
void DrawCutPanel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float cut, ImU32 fill, ImU32 line, float thickness);
void DrawArrow(ImDrawList* draw_list, ImVec2 center, float size, bool left, ImU32 color);
void DrawKeyboardIcon(ImDrawList* draw_list, ImVec2 center, float size, ImU32 body, ImU32 detail);
void DrawControllerIcon(ImDrawList* draw_list, ImVec2 center, float size, PadLook look, int alpha);
ImVec2 PadPointPosition(ImVec2 center, float size, PadLook look, PadPoint point);
PadLook LookOf(const rex::input::DeviceInfo& device);
// The printed label of a shoulder, trigger, stick, back or start control; "" otherwise.
const char* ControlName(rex::input::PadControl control, PadLook look);
float DrawPadGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 center, float height, PadLook look,
                   rex::input::PadControl control, int alpha, float unit);
float DrawConfirmGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 top_left, float unit,
                       const rex::input::DeviceInfo* pad, const char* enter, int alpha);
float DrawCancelGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 top_left, float unit,
                      const rex::input::DeviceInfo* pad, const char* escape, int alpha);
// Whether an input that closes a menu is still down, so that it does not
// reach what lies under the menu.
bool CloseInputHeld(rex::input::InputSystem* input, const std::vector<rex::input::DeviceId>& pads);

// Which input the player used last; one per dialog, kept by the caller.
class LastUsedInput {
 public:
  explicit LastUsedInput(rex::input::InputSystem* input);
  // Notes the keyboard when any key, mouse button or the wheel was used this frame.
  void NoteKeyboard();
  void NotePad(rex::input::DeviceId id) {
    keyboard_ = false;
    pad_ = id;
  }
  bool keyboard() const { return keyboard_; }
  rex::input::DeviceId pad() const { return pad_; }

 private:
  bool keyboard_;
  rex::input::DeviceId pad_{};
};

}  // namespace tolva::kitobj028
