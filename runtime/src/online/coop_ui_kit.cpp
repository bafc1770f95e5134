/*
 * Draws the pieces that menus share, such as fitted text, cut panels, controller pictures and
 * button glyphs, and tells which kind of input was used last. The drawing functions keep no state:
 * they append to the given draw list and scale with the size or unit passed in. A device becomes a
 * PadLook through LookOf, and that look selects colours, part positions and button names. PartsOf
 * serves both DrawControllerIcon and PadPointPosition, so a point asked for lands on the part that
 * was painted. Glyph functions return their width, which lets a caller lay out a line from left to
 * right.
 */
#include "online/coop_ui_kit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rex/ui/wide_characters.h"

namespace tolva::kitobj028 {
namespace {

using rex::input::PadControl;

// Puts the alpha into the top byte of a colour that must have that byte clear. Despite the name,
// ImGui's default packing has red in the lowest byte: 0x2C30DE is red 0xDE, green 0x30, blue 0x2C.
// Alpha has to lie in 0 to 255, or the shift spoils it.
ImU32 Rgb(ImU32 rgb, int alpha) { return (static_cast<ImU32>(alpha) << 24) | rgb; }

// Text placed on whole pixels stays sharp; a fractional start would blur the glyph texture.
ImVec2 Rounded(ImVec2 p) { return ImVec2(std::round(p.x), std::round(p.y)); }

// One UTF-8 character at `s` (before `end`); a broken sequence reads as one byte.
unsigned Decode(const char*& s, const char* end) {
  const auto c = static_cast<unsigned char>(*s);
  // The lead byte tells how many bytes follow. ASCII and stray continuation bytes get 0 and are
  // returned as they are.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // A character cut off by the end of the text is read as a single byte, so the loop below stays
  // inside the buffer.
  if (end - s <= extra) extra = 0;
  // The shifted mask strips the length bits from the lead byte. For C3 A9, extra is 1 and the mask
  // 0x1F, so value starts as 3; the loop then makes it (3 << 6) | 0x29 = 0xE9.
  unsigned value = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) {
      // Moves on by one byte even in a broken sequence, so a caller looping until the end keeps
      // making progress.
      ++s;
      return c;
    }
    value = (value << 6) | (next & 0x3F);
  }
  s += extra + 1;
  return value;
}

// Glyph metrics are stored for the font's own FontSize, so they need this factor for the size
// being drawn. A null font or a size of zero gives 1 and avoids the division.
float Scale(ImFont* font, float size) { return font && font->FontSize > 0 ? size / font->FontSize : 1.0f; }

// A null font measures as zero, which lets the callers go on without a test of their own.
ImVec2 TextSize(ImFont* font, float size, const char* text) {
  return font ? font->CalcTextSizeA(size, FLT_MAX, 0.0f, text) : ImVec2(0, 0);
}

bool PlayStation(PadLook look) { return look == kDualSense || look == kDualShock4; }

}  // namespace

// Centres the visible ink of the text, not its line box. The box includes ascent, descent and side
// bearings, which would push a single letter visibly off the middle of a round button.
void AddTextCentered(ImDrawList* draw_list, ImFont* font, float size, ImVec2 center, ImU32 color, const char* given) {
  const std::string drawable = rex::ui::DrawableText(given);
  const char* text = drawable.c_str();
  // Starts inside out, so the first visible glyph sets all four bounds through min and max.
  ImVec2 lo(FLT_MAX, FLT_MAX);
  ImVec2 hi(-FLT_MAX, -FLT_MAX);
  bool ink = false;
  if (font) {
    const float scale = Scale(font, size);
    float pen = 0;
    const char* end = text + std::strlen(text);
    for (const char* s = text; s < end;) {
      const unsigned c = Decode(s, end);
      // Must come before the cast: a 16-bit ImWchar would cut a larger code point down to some
      // unrelated character.
      if (c > 0xFFFF) continue;
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      if (!glyph) continue;
      // A space has an advance but no ink, so it moves the pen without widening the bounds.
      if (glyph->Visible) {
        lo.x = std::min(lo.x, pen + glyph->X0 * scale);
        lo.y = std::min(lo.y, glyph->Y0 * scale);
        hi.x = std::max(hi.x, pen + glyph->X1 * scale);
        hi.y = std::max(hi.y, glyph->Y1 * scale);
        ink = true;
      }
      pen += glyph->AdvanceX * scale;
    }
  }
  // Without ink, as for an empty text or one made of spaces, the inverted bounds would be useless;
  // the plain text box replaces them.
  if (!ink) {
    lo = ImVec2(0, 0);
    hi = TextSize(font, size, text);
  }
  // AddText wants the top left corner, so the middle of the ink is taken off the centre. Ink from
  // x = 1 to 9 around a centre of 100 starts the text at 95.
  const ImVec2 at = Rounded(ImVec2(center.x - (lo.x + hi.x) / 2, center.y - (lo.y + hi.y) / 2));
  draw_list->AddText(font, size, at, color, text);
}

// Aligns the middle of a capital H with left_middle, whatever letters the text has. Labels on one
// line therefore share a baseline, which centring on their own ink would break for words with
// descenders.
void AddTextMiddleLeft(ImDrawList* draw_list, ImFont* font, float size, ImVec2 left_middle, ImU32 color,
                       const char* given) {
  const std::string drawable = rex::ui::DrawableText(given);
  const char* text = drawable.c_str();
  float middle = TextSize(font, size, text).y / 2;
  if (font) {
    const ImFontGlyph* h = font->FindGlyphNoFallback('H');
    // For an H from Y0 = 3 to Y1 = 13 in a font of size 20 drawn at 10, middle is 8 * 0.5 = 4.
    // Without a visible H, half the text height stands.
    if (h && h->Visible) middle = (h->Y0 + h->Y1) / 2 * Scale(font, size);
  }
  draw_list->AddText(font, size, Rounded(ImVec2(left_middle.x, left_middle.y - middle)), color, text);
}

// Returns the drawable form of the text, shortened with dots if it is wider than max_width. Cuts
// fall on character starts, so a multi-byte character isn't split. If not even one character fits,
// the result is the dots alone, whatever their width.
std::string Fit(ImFont* font, float size, const std::string& given, float max_width) {
  // Measured as drawn: characters beyond U+FFFF by their stand-ins.
  const std::string text = rex::ui::DrawableText(given);
  if (TextSize(font, size, text.c_str()).x <= max_width) return text;
  // Where each whole character starts; a continuation byte with no lead byte
  // before it counts as a character of its own.
  std::vector<std::size_t> starts;
  // Stores byte offsets: "a", "é", "b" take bytes 61 C3 A9 62 and give 0, 1, 3. The last condition
  // starts a new character after four bytes at the latest, so a long run of stray continuation
  // bytes can still be cut.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty() || starts.back() + 4 <= i)
      starts.push_back(i);
  auto fits = [&](std::size_t characters) {
    // An index equal to starts.size() means the whole text, as there is no next start to cut at.
    const std::string candidate = text.substr(0, characters < starts.size() ? starts[characters] : text.size()) + "...";
    return TextSize(font, size, candidate.c_str()).x <= max_width;
  };
  // The longest prefix that fits with the dots, found by halving: a name of
  // any length costs a few measures.
  std::size_t lo = 0, hi = starts.size();
  while (lo < hi) {
    // Rounds up so that the range shrinks in both branches. With lo = 3 and hi = 4, mid is 4;
    // rounding down would give 3, and setting lo to 3 again would loop forever.
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return text.substr(0, lo < starts.size() ? starts[lo] : text.size()) + "...";
}

// Cuts the top left and bottom right corners. The points run clockwise on screen, the winding
// ImGui expects for its smoothed fill, and cut must not exceed the width or height, or the outline
// would cross itself. A thickness of 0 leaves the outline away.
void DrawCutPanel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float cut, ImU32 fill, ImU32 line, float thickness) {
  const ImVec2 points[6] = {{min.x + cut, min.y}, {max.x, min.y},       {max.x, max.y - cut},
                            {max.x - cut, max.y}, {min.x, max.y},       {min.x, min.y + cut}};
  draw_list->AddConvexPolyFilled(points, 6, fill);
  if (thickness > 0) draw_list->AddPolyline(points, 6, line, ImDrawFlags_Closed, thickness);
}

void DrawArrow(ImDrawList* draw_list, ImVec2 center, float size, bool left, ImU32 color) {
  // The sign flips only the horizontal offsets. For size 10, a left arrow has its tip 5 pixels
  // left of the centre and its base 4 right of it.
  const float s = left ? -size : size;
  draw_list->AddTriangleFilled(ImVec2(center.x + 0.5f * s, center.y), ImVec2(center.x - 0.4f * s, center.y - 0.5f * size),
                               ImVec2(center.x - 0.4f * s, center.y + 0.5f * size), color);
}

// The picture is wider than size: the keyboard sits left of the centre to make room for the mouse.
// It starts about 0.84 size to the left, and the mouse ends about 0.97 size to the right, so a
// caller should reserve that much.
void DrawKeyboardIcon(ImDrawList* draw_list, ImVec2 center, float size, ImU32 body, ImU32 detail) {
  const float width = 1.35f * size;
  const float height = 0.62f * size;
  const ImVec2 min(center.x - 0.62f * width, center.y - 0.5f * height);
  const ImVec2 max(min.x + width, min.y + height);
  draw_list->AddRectFilled(min, max, body, 0.08f * size);
  // A key unit is a ninth of the width. Seven keys of 0.8 units start at 0.9 and step by 1.05, so
  // the last one ends at 0.9 + 6.3 + 0.8 = 8, inside the body. The space bar follows below the
  // three rows.
  const float key = width / 9;
  for (int r = 0; r < 3; ++r) {
    const float top = min.y + (0.14f + 0.21f * r) * height;
    for (int c = 0; c < 7; ++c) {
      const float left = min.x + (0.9f + 1.05f * c) * key;
      draw_list->AddRectFilled(ImVec2(left, top), ImVec2(left + 0.8f * key, top + 0.14f * height), detail, 0.02f * size);
    }
  }
  draw_list->AddRectFilled(ImVec2(min.x + 2.5f * key, min.y + 0.78f * height),
                           ImVec2(max.x - 2.5f * key, min.y + 0.9f * height), detail, 0.02f * size);
  const ImVec2 mouse_min(max.x + 0.12f * size, center.y - 0.3f * size);
  const ImVec2 mouse_max(max.x + 0.46f * size, center.y + 0.3f * size);
  // The rounding is half the mouse's width of 0.34 size, which turns the rectangle into a capsule.
  draw_list->AddRectFilled(mouse_min, mouse_max, body, 0.17f * size);
  const float mid = (mouse_min.x + mouse_max.x) / 2;
  draw_list->AddLine(ImVec2(mid, mouse_min.y + 0.04f * size), ImVec2(mid, mouse_min.y + 0.22f * size), detail,
                     0.04f * size);
}

namespace {

// Colours are stored without alpha; Rgb adds it when drawing. The face order must match the spots
// in DrawControllerIcon.
struct LookColors {
  ImU32 rim, body, ring, cap, dpad, menu, face[4];  // face: top, right, bottom, left
  bool has_menu;
};

LookColors ColorsOf(PadLook look) {
  switch (look) {
    case kXbox: return {0x9C9696, 0x2F2A28, 0x686260, 0x161212, 0x807A78, 0x807A78,
                        {0x18C4F0, 0x2C30DE, 0x3CAA1E, 0xE67428}, true};
    case kSwitchPro: return {0x9C9696, 0x2F2A28, 0x686260, 0x161212, 0x807A78, 0,
                             {0x9E9896, 0x9E9896, 0x9E9896, 0x9E9896}, false};
    case kGeneric: return {0x4E4846, 0xB8B2B0, 0x807A78, 0x161212, 0x625C5A, 0x625C5A,
                           {0x625C5A, 0x625C5A, 0x625C5A, 0x625C5A}, true};
    case kDualShock4: return {0x9C9696, 0x36302E, 0x625C5A, 0x181414, 0x9E9896, 0x9E9896,
                              {0x9E9896, 0x9E9896, 0x9E9896, 0x9E9896}, true};
    case kDualSense:
    default: return {0x4E4846, 0xEEECEC, 0x625C5A, 0x181414, 0x443E3C, 0x443E3C,
                     {0x443E3C, 0x443E3C, 0x443E3C, 0x443E3C}, true};
  }
}

struct Parts {
  ImVec2 left_stick, right_stick, dpad, face;
};

// Gives the part centres around c. PlayStation looks have both sticks low and level, with the
// d-pad on the upper left; the others have the left stick on the upper left and the d-pad below
// it. The width factor 1.7 is repeated in DrawControllerIcon and PadPointPosition and has to stay
// equal in all three.
Parts PartsOf(ImVec2 c, float s, PadLook look) {
  const float w = 1.7f * s;
  if (PlayStation(look))
    return {{c.x - 0.11f * w, c.y + 0.06f * s}, {c.x + 0.11f * w, c.y + 0.06f * s},
            {c.x - 0.28f * w, c.y - 0.12f * s}, {c.x + 0.28f * w, c.y - 0.12f * s}};
  return {{c.x - 0.26f * w, c.y - 0.12f * s}, {c.x + 0.12f * w, c.y + 0.06f * s},
          {c.x - 0.12f * w, c.y + 0.06f * s}, {c.x + 0.26f * w, c.y - 0.12f * s}};
}

}  // namespace

// Paints from back to front: rim, body, then the parts. A look outside the enum's range draws
// nothing, in contrast to PadPointPosition, which falls back to kGeneric.
void DrawControllerIcon(ImDrawList* draw_list, ImVec2 center, float size, PadLook look, int alpha) {
  if (look < kDualSense || look > kGeneric) return;
  const float s = size;
  const float w = 1.7f * s;
  const float cx = center.x;
  const float cy = center.y;
  const LookColors colors = ColorsOf(look);
  // One shape for both rim and body: grow widens the grips, the corners and the main block alike.
  // The grips are thick lines of width 2 * r with circles of radius r at the ends, so they look
  // rounded.
  auto silhouette = [&](float grow, ImU32 color) {
    const float r = 0.2f * s + grow;
    for (float side : {-1.0f, 1.0f}) {
      const ImVec2 a(cx + side * 0.3f * w, cy);
      const ImVec2 b(cx + side * 0.38f * w, cy + 0.34f * s);
      draw_list->AddLine(a, b, color, 2 * r);
      draw_list->AddCircleFilled(a, r, color, 24);
      draw_list->AddCircleFilled(b, r, color, 24);
    }
    draw_list->AddRectFilled(ImVec2(cx - 0.4f * w - grow, cy - 0.36f * s - grow),
                             ImVec2(cx + 0.4f * w + grow, cy + 0.2f * s + grow), color, 0.22f * s + grow);
  };
  auto stick = [&](ImVec2 at) {
    draw_list->AddCircleFilled(at, 0.105f * s, Rgb(colors.ring, alpha), 20);
    draw_list->AddCircleFilled(at, 0.072f * s, Rgb(colors.cap, alpha), 20);
  };
  auto dpad = [&](ImVec2 at) {
    const ImU32 color = Rgb(colors.dpad, alpha);
    draw_list->AddRectFilled(ImVec2(at.x - 0.095f * s, at.y - 0.032f * s), ImVec2(at.x + 0.095f * s, at.y + 0.032f * s), color);
    draw_list->AddRectFilled(ImVec2(at.x - 0.032f * s, at.y - 0.095f * s), ImVec2(at.x + 0.032f * s, at.y + 0.095f * s), color);
  };
  auto menu = [&](float dx, float y, bool upright) {
    const ImVec2 half = upright ? ImVec2(0.018f * s, 0.035f * s) : ImVec2(0.035f * s, 0.022f * s);
    const float rounding = std::min(half.x, half.y);
    for (float x : {cx - dx, cx + dx})
      draw_list->AddRectFilled(ImVec2(x - half.x, y - half.y), ImVec2(x + half.x, y + half.y), Rgb(colors.menu, alpha),
                               rounding);
  };
  auto face = [&](ImVec2 at) {
    const float d = 0.08f * s;
    const ImVec2 spots[4] = {{at.x, at.y - d}, {at.x + d, at.y}, {at.x, at.y + d}, {at.x - d, at.y}};
    for (int i = 0; i < 4; ++i) draw_list->AddCircleFilled(spots[i], 0.04f * s, Rgb(colors.face[i], alpha), 12);
  };

  const Parts parts = PartsOf(center, s, look);
  // The wider rim goes first and the body covers its middle, which leaves an edge of 0.035 size
  // around the whole outline.
  silhouette(0.035f * s, Rgb(colors.rim, alpha));
  silhouette(0.0f, Rgb(colors.body, alpha));
  if (!PlayStation(look)) {
    stick(parts.left_stick);
    stick(parts.right_stick);
    dpad(parts.dpad);
    if (look == kXbox) {
      menu(0.08f * w, cy - 0.14f * s, false);
      face(parts.face);
      draw_list->AddCircleFilled(ImVec2(cx, cy - 0.24f * s), 0.07f * s, Rgb(0x107C10, alpha), 16);
      draw_list->AddCircleFilled(ImVec2(cx, cy - 0.24f * s), 0.042f * s, Rgb(0xE2DEDC, alpha), 16);
    } else if (look == kSwitchPro) {
      face(parts.face);
      draw_list->AddCircleFilled(ImVec2(cx, cy - 0.28f * s), 0.04f * s, Rgb(0x9E9896, alpha), 12);
      // The two bars are centred 0.08 w from the middle at 0.28 s above it, the spot
      // PadPointPosition gives for kBack and kStart on this look.
      draw_list->AddRectFilled(ImVec2(cx - 0.1f * w, cy - 0.29f * s), ImVec2(cx - 0.06f * w, cy - 0.27f * s), Rgb(0x9E9896, alpha));
      draw_list->AddRectFilled(ImVec2(cx + 0.06f * w, cy - 0.29f * s), ImVec2(cx + 0.1f * w, cy - 0.27f * s), Rgb(0x9E9896, alpha));
    } else {
      menu(0.08f * w, cy - 0.14f * s, false);
      face(parts.face);
    }
    return;
  }
  // The dark plate lies under the touchpad and the sticks, so it has to be drawn before them.
  draw_list->AddRectFilled(ImVec2(cx - 0.19f * w, cy - 0.14f * s), ImVec2(cx + 0.19f * w, cy + 0.2f * s),
                           Rgb(0x1E1A1A, alpha), 0.1f * s);
  const ImVec2 pad_min(cx - 0.15f * w, cy - 0.33f * s);
  const ImVec2 pad_max(cx + 0.15f * w, cy - 0.08f * s);
  draw_list->AddRectFilled(pad_min, pad_max, Rgb(look == kDualShock4 ? 0x46403E : 0xDAD6D6, alpha), 0.04f * s);
  const ImU32 light = Rgb(0xF08228, alpha);
  // The light is a line along the touchpad's top edge for kDualShock4, and two lines down its
  // sides for kDualSense.
  if (look == kDualShock4) {
    draw_list->AddLine(ImVec2(pad_min.x + 0.06f * s, pad_min.y + 0.022f * s),
                       ImVec2(pad_max.x - 0.06f * s, pad_min.y + 0.022f * s), light, 0.018f * s);
  } else {
    for (float x : {pad_min.x + 0.022f * s, pad_max.x - 0.022f * s})
      draw_list->AddLine(ImVec2(x, pad_min.y + 0.06f * s), ImVec2(x, pad_max.y - 0.03f * s), light, 0.018f * s);
  }
  stick(parts.left_stick);
  stick(parts.right_stick);
  draw_list->AddCircleFilled(ImVec2(cx, cy + 0.14f * s), 0.028f * s, Rgb(0x625C5A, alpha), 12);
  dpad(parts.dpad);
  menu(0.15f * w + 0.04f * s, cy - 0.28f * s, true);
  face(parts.face);
}

// Returns where a control sits in the picture that DrawControllerIcon paints for the same centre,
// size and look. The offsets are repeated here, so moving a button there means changing it here
// too.
ImVec2 PadPointPosition(ImVec2 center, float size, PadLook look, PadPoint point) {
  if (look < kDualSense || look > kGeneric) look = kGeneric;
  const float s = size;
  const float w = 1.7f * s;
  const float top = center.y - 0.36f * s;
  const float d = 0.08f * s;
  const Parts parts = PartsOf(center, s, look);
  // These offsets mirror the menu calls and the bars in DrawControllerIcon: for kXbox 0.08 w to
  // the side and 0.14 s up, for PlayStation looks further out and 0.28 s up.
  const float menu_x = PlayStation(look) ? 0.15f * w + 0.04f * s : 0.08f * w;
  const float menu_y = PlayStation(look) || look == kSwitchPro ? center.y - 0.28f * s : center.y - 0.14f * s;
  switch (point) {
    case kA: return ImVec2(parts.face.x, parts.face.y + d);
    case kB: return ImVec2(parts.face.x + d, parts.face.y);
    case kX: return ImVec2(parts.face.x - d, parts.face.y);
    case kY: return ImVec2(parts.face.x, parts.face.y - d);
    case kLeftShoulder: return ImVec2(center.x - 0.32f * w, top + 0.02f * s);
    case kRightShoulder: return ImVec2(center.x + 0.32f * w, top + 0.02f * s);
    case kLeftTrigger: return ImVec2(center.x - 0.24f * w, top);
    case kRightTrigger: return ImVec2(center.x + 0.24f * w, top);
    case kLeftStick: return parts.left_stick;
    case kRightStick: return parts.right_stick;
    case kDpad: return parts.dpad;
    case kBack: return ImVec2(center.x - menu_x, menu_y);
    case kStart: return ImVec2(center.x + menu_x, menu_y);
  }
  return center;
}

// The subtype decides the look, and the name matters just to tell the two PlayStation looks apart.
// A PlayStation pad without "dualsense" in its name gets the DualShock 4 look. Lowering ASCII
// letters alone leaves the bytes of other characters untouched.
PadLook LookOf(const rex::input::DeviceInfo& device) {
  std::string name = device.name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  switch (device.controller_subtype) {
    case rex::input::ControllerSubtype::kXbox: return kXbox;
    case rex::input::ControllerSubtype::kPlayStation:
      return name.find("dualsense") != std::string::npos ? kDualSense : kDualShock4;
    case rex::input::ControllerSubtype::kNintendo: return kSwitchPro;
    default: return kGeneric;
  }
}

const char* ControlName(PadControl control, PadLook look) {
  if (look < kDualSense || look > kGeneric) look = kGeneric;
  // Columns: DualSense, DualShock 4, Xbox, Switch Pro, generic.
  static const char* const kNames[8][5] = {
      {"L1", "L1", "LB", "L", "LB"},           {"R1", "R1", "RB", "R", "RB"},
      {"L2", "L2", "LT", "ZL", "LT"},          {"R2", "R2", "RT", "ZR", "RT"},
      {"L3", "L3", "LS", "LS", "LS"},          {"R3", "R3", "RS", "RS", "RS"},
      {"Create", "Share", "View", "-", "Select"}, {"Options", "Options", "Menu", "+", "Start"},
  };
  // Rows count from kLeftShoulder, so the eight controls must follow it in the enum in the table's
  // order. The control two places after it is row 2, which reads "ZL" for kSwitchPro. Anything
  // outside the eight rows gives an empty name.
  const int row = static_cast<int>(control) - static_cast<int>(PadControl::kLeftShoulder);
  if (row < 0 || row >= 8) return "";
  return kNames[row][look];
}

// Centres the glyph on center and returns its width: height for a round face button, more for a
// named one. The caller needs it to place what comes next.
float DrawPadGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 center, float height, PadLook look, PadControl control,
                   int alpha, float unit) {
  if (look < kDualSense || look > kGeneric) look = kGeneric;
  const float radius = 0.5f * height;
  // Relies on the face buttons being the first four values of PadControl, in the order A, B, X, Y.
  if (control <= PadControl::kY) {
    // Positions: 0 top, 1 right, 2 bottom, 3 left.
    static constexpr int kPosition[4] = {2, 1, 3, 0};  // A, B, X, Y
    // Goes by where the button sits, as the labels differ between looks. A maps to position 2, the
    // bottom, and shows as "A" on kXbox, "B" on kSwitchPro, "1" on kGeneric and a cross on the
    // PlayStation looks.
    const int at = kPosition[static_cast<int>(control)];
    if (look == kXbox) {
      static constexpr ImU32 kDiscs[4] = {0x2CB5E8, 0x3A40D8, 0x3CB35F, 0xD8773B};
      static const char* const kLetters[4] = {"Y", "B", "A", "X"};
      draw_list->AddCircleFilled(center, radius, Rgb(kDiscs[at], alpha), 24);
      AddTextCentered(draw_list, font, 0.6f * height, center, Rgb(0x111111, alpha), kLetters[at]);
    } else if (look == kSwitchPro || look == kGeneric) {
      static const char* const kSwitch[4] = {"X", "A", "B", "Y"};
      static const char* const kNumbers[4] = {"4", "2", "1", "3"};
      draw_list->AddCircleFilled(center, radius, Rgb(0x514A46, alpha), 24);
      AddTextCentered(draw_list, font, 0.6f * height, center, Text(alpha),
                      look == kSwitchPro ? kSwitch[at] : kNumbers[at]);
    } else {
      draw_list->AddCircleFilled(center, radius, Rgb(0x312C2A, alpha), 24);
      static constexpr ImU32 kShock[4] = {0x9ABF3F, 0x625AE4, 0xE6A77A, 0xC98AD9};
      const ImU32 color = Rgb(look == kDualShock4 ? kShock[at] : 0xE0DBD9, alpha);
      const float k = 0.25f * height;
      const float t = 1.6f * unit;
      const float cx = center.x;
      const float cy = center.y;
      switch (at) {
        case 0:
          draw_list->AddTriangle(ImVec2(cx, cy - 1.05f * k), ImVec2(cx + k, cy + 0.7f * k), ImVec2(cx - k, cy + 0.7f * k),
                                 color, t);
          break;
        case 1: draw_list->AddCircle(center, k, color, 20, t); break;
        case 2:
          draw_list->AddLine(ImVec2(cx - k, cy - k), ImVec2(cx + k, cy + k), color, t);
          draw_list->AddLine(ImVec2(cx - k, cy + k), ImVec2(cx + k, cy - k), color, t);
          break;
        default:
          draw_list->AddRect(ImVec2(cx - 0.85f * k, cy - 0.85f * k), ImVec2(cx + 0.85f * k, cy + 0.85f * k), color, 0, 0,
                             t);
          break;
      }
    }
    return height;
  }
  const char* name = ControlName(control, look);
  const float text_size = 0.52f * height;
  // Short names still get a pill 1.3 times as wide as it is high: at height 20 that is at least 26
  // pixels.
  const float width = std::max(TextSize(font, text_size, name).x + 10 * unit, 1.3f * height);
  draw_list->AddRectFilled(ImVec2(center.x - width / 2, center.y - radius), ImVec2(center.x + width / 2, center.y + radius),
                           Rgb(0x463F3A, alpha), 5 * unit);
  AddTextCentered(draw_list, font, text_size, center, Text(alpha), name);
  return width;
}

namespace {

// Draws the confirm or cancel mark for a pad, or a key cap if pad is null. Both forms are 16 units
// high from top_left, so a label can be centred 8 units down in either case. The return value is
// the width used.
float DrawButtonGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 top_left, float unit,
                      const rex::input::DeviceInfo* pad, const char* key, int alpha, bool confirm) {
  if (pad) {
    const ImVec2 center(top_left.x + 8 * unit, top_left.y + 8 * unit);
    draw_list->AddCircleFilled(center, 8 * unit, Accent(alpha), 24);
    if (PlayStation(LookOf(*pad))) {
      // ImGui's AddLine shifts its end points by half a pixel, and this offset takes that back so
      // the cross sits in the middle of the disc.
      const ImVec2 mark(center.x - 0.5f, center.y - 0.5f);
      if (confirm) {
        const float arm = 3.6f * unit;
        draw_list->AddLine(ImVec2(mark.x - arm, mark.y - arm), ImVec2(mark.x + arm, mark.y + arm), Panel(alpha), 1.8f * unit);
        draw_list->AddLine(ImVec2(mark.x - arm, mark.y + arm), ImVec2(mark.x + arm, mark.y - arm), Panel(alpha), 1.8f * unit);
      } else {
        draw_list->AddCircle(mark, 3.8f * unit, Panel(alpha), 24, 1.8f * unit);
      }
    } else {
      AddTextCentered(draw_list, font, 11 * unit, center, Panel(alpha), confirm ? "A" : "B");
    }
    return 16 * unit;
  }
  // A null key gives an empty cap 10 units wide, the padding alone.
  const char* text = key ? key : "";
  const float tw = TextSize(font, 11 * unit, text).x;
  const ImVec2 max(top_left.x + tw + 10 * unit, top_left.y + 16 * unit);
  draw_list->AddRectFilled(top_left, max, Accent(alpha), 3 * unit);
  AddTextCentered(draw_list, font, 11 * unit, ImVec2((top_left.x + max.x) / 2, (top_left.y + max.y) / 2), Panel(alpha),
                  text);
  return tw + 10 * unit;
}

}  // namespace

float DrawConfirmGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 top_left, float unit,
                       const rex::input::DeviceInfo* pad, const char* enter, int alpha) {
  return DrawButtonGlyph(draw_list, font, top_left, unit, pad, enter, alpha, true);
}

float DrawCancelGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 top_left, float unit,
                      const rex::input::DeviceInfo* pad, const char* escape, int alpha) {
  return DrawButtonGlyph(draw_list, font, top_left, unit, pad, escape, alpha, false);
}

// Tells whether something is held down right now, not whether it was just pressed. Any pad button
// counts, not just those that close a menu, and so does a trigger beyond kTriggerHeld; the sticks
// are ignored.
bool CloseInputHeld(rex::input::InputSystem* input, const std::vector<rex::input::DeviceId>& pads) {
  if (ImGui::GetCurrentContext()) {
    const ImGuiIO& io = ImGui::GetIO();
    for (ImGuiKey_ key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Escape, ImGuiKey_Backspace}) {
      // IsKeyDown takes the platform's key index here, so the ImGui key goes through KeyMap first.
      // An unmapped key has a negative index and is skipped.
      const int index = io.KeyMap[key];
      if (index >= 0 && ImGui::IsKeyDown(index)) return true;
    }
  }
  if (!input || pads.empty()) return false;
  for (rex::input::DeviceId id : pads) {
    rex::input::X_INPUT_STATE state{};
    // A result other than 0 means the state couldn't be read, as with an unplugged pad; the
    // remaining pads are still checked.
    if (input->GetDeviceState(id, &state) != 0) continue;
    if (state.gamepad.buttons != 0 || state.gamepad.left_trigger > kTriggerHeld ||
        state.gamepad.right_trigger > kTriggerHeld)
      return true;
  }
  return false;
}

// Starts from the kind of device that is active now, so the first frame can already show fitting
// glyphs. A null input counts as not being the keyboard.
LastUsedInput::LastUsedInput(rex::input::InputSystem* input)
    : keyboard_(input && input->ActiveKind(0) == rex::input::ActiveDeviceKind::kKeyboardMouse) {}

// Can only switch to the keyboard, never back. Without an ImGui context there is nothing to read,
// and keyboard_ stays as it was.
void LastUsedInput::NoteKeyboard() {
  if (!ImGui::GetCurrentContext()) return;
  const ImGuiIO& io = ImGui::GetIO();
  // This ImGui keeps keys by the platform's key index; any of them, a mouse
  // button or the wheel counts as the keyboard and mouse.
  for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
    // The false turns off key repeat, so a key counts in the frame it goes down, and holding it
    // doesn't keep claiming the last input.
    if (ImGui::IsKeyPressed(key, false)) {
      keyboard_ = true;
      return;
    }
  }
  for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
    if (ImGui::IsMouseClicked(button)) {
      keyboard_ = true;
      return;
    }
  }
  if (io.MouseWheel != 0 || io.MouseWheelH != 0) keyboard_ = true;
}

}  // namespace tolva::kitobj028
