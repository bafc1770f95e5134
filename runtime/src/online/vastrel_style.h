#pragma once
// The drawing primitives of the Vastrel service's look: palette, emblem, rune
// buttons, carved gold panels, seals, avatars, medallions, leaf finials and
// the glyphs inside buttons. Everything draws straight into the caller's draw
// list in the frame it is called; callers fade through `alpha`.
#include <functional>

#include <imgui.h>

#include "online/coop_ui_kit.h"
#include "rex/input/input_system.h"

namespace tolva::kitobj036 {

inline ImU32 Navy(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x4F2A1Eu; }
inline ImU32 NightSoft(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x855A4Au; }
inline ImU32 SkyDeep(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0xF0A95Au; }
inline ImU32 White(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0xFFFFFFu; }
inline ImU32 Ink(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x3F2218u; }
inline ImU32 Gold(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x66B8D8u; }
inline ImU32 GoldLight(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0xCCF3FFu; }
inline ImU32 GoldDeep(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x3898C9u; }
inline ImU32 GoldText(int alpha) { return (static_cast<ImU32>(alpha) << 24) | 0x108AC9u; }

enum Stone : int { kAmber = 0, kPearl = 1 };
enum StatusLight : int { kOnline = 0, kBusy = 1, kOff = 2 };

// What a rune button shows in its seal.
struct SealContent {
  bool control = false;  // an input hint instead of the ring rune
  bool pad = false;      // with `control`: a pad glyph, else a key cap
  kitobj028::PadLook look = kitobj028::kGeneric;
  rex::input::PadControl control_id = rex::input::PadControl::kA;
  const char* key = nullptr;
  bool none = false;  // no seal at all
};

float VastrelGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 center, float height, kitobj028::PadLook look,
                   rex::input::PadControl control, int alpha);
// `moon` is the moon's angle on the ring; negative: no moon.
void DrawVastrelPlanet(ImDrawList* draw_list, ImVec2 center, float scale, int alpha, float moon);
float VastrelArrowsGlyph(ImDrawList* draw_list, ImVec2 center, float height, bool pad, bool vertical, int alpha);
float VastrelKey(ImDrawList* draw_list, ImFont* font, float left, float middle, float height, const char* name,
                 int alpha);
// Recolours the vertices from `first_vertex` on along a vertical gradient, keeping their alpha.
void ShadeVertical(ImDrawList* draw_list, int first_vertex, float y0, float y1, ImU32 top, ImU32 bottom);
void DrawLeafFinial(ImDrawList* draw_list, ImVec2 center, float size, bool left, int alpha);
void DrawCarvedPanel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float rounding, float unit, int alpha,
                     float opacity, const std::function<void()>& inside);
void DrawRingRune(ImDrawList* draw_list, ImVec2 center, float radius, ImU32 color, float thickness);
void DrawStatusSeal(ImDrawList* draw_list, ImVec2 center, float radius, ImU32 light, ImU32 dark, int alpha);
void DrawFriendAvatar(ImDrawList* draw_list, ImVec2 center, float radius, StatusLight light, int alpha);
void DrawMedallion(ImDrawList* draw_list, ImVec2 center, float radius, int alpha);
// Anchored by the centre of its right edge; returns its width. `hit` (may be
// null) tells whether it was clicked this frame.
float DrawRuneButton(ImDrawList* draw_list, ImFont* font, float size, ImVec2 right_center, const char* label,
                     Stone stone, float unit, int alpha, bool* hit, const SealContent& seal);

}  // namespace tolva::kitobj036
