/*
 * Draws panels, buttons, emblems, avatars and input hints as plain ImGui draw-list shapes, mostly
 * by painting larger layers first and smaller ones over them. Gradients follow one pattern: note
 * the vertex count, fill a shape, then hand that count to ShadeVertical, which recolours what was
 * added since. Small pieces build larger ones: leaf finials end both panels and buttons, the ring
 * rune fills seals, and pad glyphs or key caps sit inside rune buttons. The hint and button
 * functions return their width so that callers can lay out a row. No state is kept between calls.
 */
#include "online/vastrel_style.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "rex/ui/imgui_dialog.h"

namespace tolva::kitobj036 {
namespace {

using kitobj028::PadLook;
using rex::input::PadControl;

constexpr float kPi = 3.14159265f;
// The emblem's ring is tilted by -pi/10.
constexpr float kCos = 0.9510565f;
constexpr float kSin = 0.3090170f;

// Red sits in the lowest byte, as in ImGui's default packing, so 0x7AE0FF is a warm yellow: red
// FF, green E0, blue 7A. The top byte of rgb must be zero because alpha is OR-ed in, and alpha
// must stay within 0 to 255, since higher bits are shifted out.
ImU32 Col(ImU32 rgb, int alpha) { return (static_cast<ImU32>(alpha) << 24) | rgb; }

// Takes an offset along the ring's long axis (x) and short axis (y) and turns it about the centre.
// With y growing downward the right end rises: x = 100, y = 0 lands about 95 right of the centre
// and 31 above it.
ImVec2 Tilted(ImVec2 center, float x, float y) {
  return ImVec2(center.x + kCos * x + kSin * y, center.y - kSin * x + kCos * y);
}

// Falls back to ImGui's current font when none is given and measures a null text as empty. Without
// any font the width is 0, and layouts are left with their padding and minimum widths.
float TextWidth(ImFont* font, float size, const char* text) {
  ImFont* f = font ? font : ImGui::GetFont();
  return f ? f->CalcTextSizeA(size, FLT_MAX, 0.0f, text ? text : "").x : 0.0f;
}

}  // namespace

// first_vertex has to be read from VtxBuffer.Size just before the shape is added. Everything from
// there to the end of the buffer is recoloured, so call this before drawing anything else. The
// shape's own fill must carry the fade; the alpha in top and bottom has no effect.
void ShadeVertical(ImDrawList* draw_list, int first_vertex, float y0, float y1, ImU32 top, ImU32 bottom) {
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(draw_list, first_vertex, draw_list->VtxBuffer.Size, ImVec2(0, y0),
                                                ImVec2(0, y1), top, bottom);
}

// Returns the width the hint takes up: the height for a round face button, more for a named
// control. With alpha 0 the width is still right, which DrawRuneButton relies on to measure.
float VastrelGlyph(ImDrawList* draw_list, ImFont* font, ImVec2 center, float height, PadLook look, PadControl control,
                   int alpha) {
  const float r = 0.5f * height;
  // Controls after kY in the enum get a pill with their name instead of a round button. At height
  // 20 the text size is 12.4 and the pill is at least 32 wide, however short the name.
  if (control > PadControl::kY) {
    const char* name = kitobj028::ControlName(control, look);
    const float f = 0.62f * height;
    const float width = std::max(TextWidth(font, f, name) + 0.6f * height, 1.6f * height);
    draw_list->AddRectFilled(ImVec2(center.x - width / 2, center.y - r), ImVec2(center.x + width / 2, center.y + r),
                             Navy(alpha), 0.6f * r);
    kitobj028::AddTextCentered(draw_list, font, f, center, White(alpha), name);
    return width;
  }
  draw_list->AddCircleFilled(center, r, Navy(alpha));
  if (look == kitobj028::kDualSense || look == kitobj028::kDualShock4) {
    // PlayStation pads carry shapes, not letters: kA is the cross, kB the circle, kX the square
    // and the default case the triangle. Stroke and size are fractions of the height, so they
    // scale with the disc.
    const float t = 0.09f * height;
    const float s = 0.48f * r;
    const float cx = center.x;
    const float cy = center.y;
    switch (control) {
      case PadControl::kA:
        draw_list->AddLine(ImVec2(cx - s, cy - s), ImVec2(cx + s, cy + s), White(alpha), t);
        draw_list->AddLine(ImVec2(cx - s, cy + s), ImVec2(cx + s, cy - s), White(alpha), t);
        break;
      case PadControl::kB: draw_list->AddCircle(center, s, White(alpha), 0, t); break;
      case PadControl::kX: draw_list->AddRect(ImVec2(cx - s, cy - s), ImVec2(cx + s, cy + s), White(alpha), 0, 0, t); break;
      default:
        draw_list->AddTriangle(ImVec2(cx, cy - 1.1f * s), ImVec2(cx + 1.05f * s, cy + 0.75f * s),
                               ImVec2(cx - 1.05f * s, cy + 0.75f * s), White(alpha), t);
        break;
    }
    return height;
  }
  static const char* const kLetters[4] = {"A", "B", "X", "Y"};
  static const char* const kNintendo[4] = {"B", "A", "Y", "X"};
  // This works as an index only while kA, kB, kX and kY have the values 0 to 3 in that order; the
  // test against kY above keeps later controls out. Nintendo pads swap the letters within both
  // pairs, so kA reads B there.
  const int index = static_cast<int>(control);
  kitobj028::AddTextCentered(draw_list, font, 0.72f * height, center, White(alpha),
                             look == kitobj028::kSwitchPro ? kNintendo[index] : kLetters[index]);
  return height;
}

// Depth comes from painting order alone: whole ring, moon if hidden, planet, near half of the
// ring, then moon if visible. DrawRingRune repeats the proportions 19, 6 and 12 in outline.
void DrawVastrelPlanet(ImDrawList* draw_list, ImVec2 center, float scale, int alpha, float moon) {
  const float s = scale;
  const float rx = 19 * s;
  const float ry = 6 * s;
  const float planet = 12 * s;
  const float moon_radius = 2.6f * s;
  const bool has_moon = moon >= 0;
  ImVec2 moon_at = center;
  bool behind = false;
  if (has_moon) {
    // Brings the angle into one turn, so that a caller may pass one that keeps growing.
    const float wrapped = std::fmod(moon, 2 * kPi);
    moon_at = Tilted(center, rx * std::cos(wrapped), ry * std::sin(wrapped));
    const float dx = moon_at.x - center.x;
    const float dy = moon_at.y - center.y;
    // Angles above pi lie on the upper, far half of the ring. The moon is hidden only if it also
    // touches the planet: at 1.5 pi it is 6 units from the centre, within 12 + 2.6, so the planet
    // must cover it. Near the ring's tips it is drawn last instead, so that the near arc does not
    // cut across it.
    behind = wrapped > kPi && dx * dx + dy * dy < (planet + moon_radius) * (planet + moon_radius);
  }
  // This ImGui has no ellipse: the whole ring as a closed 48-point outline.
  ImVec2 ring[48];
  for (int i = 0; i < 48; ++i) {
    const float a = 2 * kPi * i / 48;
    ring[i] = Tilted(center, rx * std::cos(a), ry * std::sin(a));
  }
  draw_list->AddPolyline(ring, 48, SkyDeep(alpha), ImDrawFlags_Closed, 3 * s);
  if (has_moon && behind) draw_list->AddCircleFilled(moon_at, moon_radius, Navy(alpha));
  draw_list->AddCircleFilled(center, planet, Col(0x7AE0FF, alpha));
  draw_list->AddCircle(center, planet, Navy(alpha), 48, 3 * s);
  // Angles 0 to pi give the lower half, repainted over the planet so that the ring passes in
  // front. Both ends are included, hence 25 points for 24 steps, and the arc meets the full ring
  // at its tips.
  ImVec2 near[25];
  for (int i = 0; i <= 24; ++i) {
    const float a = i * kPi / 24;
    near[i] = Tilted(center, rx * std::cos(a), ry * std::sin(a));
  }
  draw_list->AddPolyline(near, 25, SkyDeep(alpha), 0, 3 * s);
  if (has_moon && !behind) draw_list->AddCircleFilled(moon_at, moon_radius, Navy(alpha));
}

// The plate is dark for a pad and looks like a VastrelKey cap otherwise. The width is 1.3 times
// the height in every case, so switching the input device or the direction does not shift a
// layout.
float VastrelArrowsGlyph(ImDrawList* draw_list, ImVec2 center, float height, bool pad, bool vertical, int alpha) {
  const float width = 1.3f * height;
  const ImVec2 min(center.x - width / 2, center.y - height / 2);
  const ImVec2 max(center.x + width / 2, center.y + height / 2);
  ImU32 arrows;
  if (pad) {
    draw_list->AddRectFilled(min, max, Navy(alpha), 0.3f * height);
    arrows = White(alpha);
  } else {
    draw_list->AddRectFilled(min, max, White(alpha), 0.28f * height);
    draw_list->AddRect(min, max, SkyDeep(alpha), 0.28f * height, 0, 0.08f * height);
    arrows = Navy(alpha);
  }
  // Each arrow reaches gap + 2h = 0.41 of the height from the centre, inside the plate's half
  // height of 0.5. The corners of the triangles run clockwise on screen, as ImGui's anti-aliased
  // fills require.
  const float w = 0.2f * height;
  const float h = 0.17f * height;
  const float gap = 0.07f * height;
  const float cx = center.x;
  const float cy = center.y;
  if (vertical) {
    draw_list->AddTriangleFilled(ImVec2(cx, cy - gap - 2 * h), ImVec2(cx + w, cy - gap), ImVec2(cx - w, cy - gap), arrows);
    draw_list->AddTriangleFilled(ImVec2(cx - w, cy + gap), ImVec2(cx + w, cy + gap), ImVec2(cx, cy + gap + 2 * h), arrows);
  } else {
    draw_list->AddTriangleFilled(ImVec2(cx - gap - 2 * h, cy), ImVec2(cx - gap, cy - w), ImVec2(cx - gap, cy + w), arrows);
    draw_list->AddTriangleFilled(ImVec2(cx + gap, cy - w), ImVec2(cx + gap + 2 * h, cy), ImVec2(cx + gap, cy + w), arrows);
  }
  return width;
}

// Unlike the pad glyph, the cap is placed by its left edge. A null name gives a blank cap of the
// minimum width, 1.4 times the height; a long name widens it, with 0.35 of the height as margin on
// each side.
float VastrelKey(ImDrawList* draw_list, ImFont* font, float left, float middle, float height, const char* name,
                 int alpha) {
  const char* text = name ? name : "";
  const float f = 0.6f * height;
  const float width = std::max(TextWidth(font, f, text) + 0.7f * height, 1.4f * height);
  const ImVec2 min(left, middle - height / 2);
  const ImVec2 max(left + width, middle + height / 2);
  draw_list->AddRectFilled(min, max, White(alpha), 0.28f * height);
  draw_list->AddRect(min, max, SkyDeep(alpha), 0.28f * height, 0, 0.08f * height);
  kitobj028::AddTextCentered(draw_list, font, f, ImVec2((left + left + width) / 2, middle), Navy(alpha), text);
  return width;
}

// The outline is two half sine waves meeting in a point at either end, size long and 0.52 of size
// thick in the middle. `left` affects only the gradient, which runs from light gold on the inner
// side to deep gold at the outer tip.
void DrawLeafFinial(ImDrawList* draw_list, ImVec2 center, float size, bool left, int alpha) {
  const float half = size / 2;
  const float width = 0.26f * size;
  draw_list->PathClear();
  for (int i = 0; i <= 12; ++i) {
    const float u = i / 12.0f;
    draw_list->PathLineTo(ImVec2(center.x - half + u * size, center.y - width * std::sin(u * kPi)));
  }
  // Comes back along the lower edge from 11 to 1, leaving out the two tips already placed, so the
  // convex outline has no doubled points.
  for (int i = 11; i >= 1; --i) {
    const float u = i / 12.0f;
    draw_list->PathLineTo(ImVec2(center.x - half + u * size, center.y + width * std::sin(u * kPi)));
  }
  // Path points are not vertices yet, so the count can be taken after the outline, as long as it
  // is before the fill.
  const int first = draw_list->VtxBuffer.Size;
  draw_list->PathFillConvex(GoldDeep(alpha));
  const ImVec2 inner(left ? center.x + half : center.x - half, center.y);
  const ImVec2 outer(left ? center.x - half : center.x + half, center.y);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(draw_list, first, draw_list->VtxBuffer.Size, inner, outer,
                                                GoldLight(255), GoldDeep(255));
}

// Works from the outside in: shadow, glow, rim, body, content, inner lines, finials. The
// decoration reaches beyond min and max, about 19 units at the sides and 31 below, so the caller
// needs that much room around the rectangle.
void DrawCarvedPanel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float rounding, float unit, int alpha,
                     float opacity, const std::function<void()>& inside) {
  const float u = unit;
  const int a = alpha;
  // Fourteen overlapping layers add up to a soft shadow, dense near the panel and thin at its
  // edge. At alpha 255 the widest layer has alpha 2 and the narrowest 28.
  for (int i = 14; i >= 1; --i) {
    const float spread = 2.2f * u * i;
    draw_list->AddRectFilled(ImVec2(min.x - 0.6f * spread, min.y + 4 * u), ImVec2(max.x + 0.6f * spread, max.y + spread),
                             Col(0x140804, a * (15 - i) / 126), rounding + spread);
  }
  // Each outline is 1.6 units thick and lies 1.6 units beyond the next smaller one, so the six
  // join into one glow around the rim. At full alpha it falls from 17 near the rim to 2 outside.
  for (int i = 6; i >= 1; --i) {
    const float grow = 4.5f * u + 1.6f * u * i;
    draw_list->AddRect(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                       Col(0x78D6FF, a * (7 - i) / 90), rounding + grow, 0, 1.6f * u);
  }
  auto grown = [&](float g, ImU32 color) {
    draw_list->AddRectFilled(ImVec2(min.x - g, min.y - g), ImVec2(max.x + g, max.y + g), color, rounding + g);
  };
  // Each call fills a whole rectangle and covers the middle of the one before. What stays visible
  // is a dark edge 1 unit wide, gold from 4.5 down to 2 and light gold from 2 to the body. The
  // light gold also lies under the body and shows through when opacity is below 1.
  grown(5.5f * u, Col(0x0A3250, a * 60 / 255));
  grown(4.5f * u, Gold(alpha));
  grown(2 * u, GoldLight(alpha));
  const int glass = static_cast<int>(alpha * opacity);
  const int first = draw_list->VtxBuffer.Size;
  draw_list->AddRectFilled(min, max, White(glass), rounding);
  ShadeVertical(draw_list, first, min.y, max.y, 0xFFFFFFFFu, 0xFFFCF1ECu);
  // The content comes after the gradient, or its vertices would be recoloured too, and before the
  // inner lines and finials, which stay on top of it. An empty function is skipped.
  if (inside) inside();
  draw_list->AddRect(ImVec2(min.x + u, min.y + u), ImVec2(max.x - u, max.y - u), White(a * 200 / 255), rounding, 0,
                     1.5f * u);
  // The corner radius shrinks by the same 7 units as the inset, which keeps the corners
  // concentric. The clamp covers panels with less rounding than that.
  draw_list->AddRect(ImVec2(min.x + 7 * u, min.y + 7 * u), ImVec2(max.x - 7 * u, max.y - 7 * u), Gold(a * 150 / 255),
                     std::max(rounding - 7 * u, 0.0f), 0, u);
  const float m = (min.y + max.y) / 2;
  DrawLeafFinial(draw_list, ImVec2(min.x - 9 * u, m), 20 * u, true, alpha);
  DrawLeafFinial(draw_list, ImVec2(max.x + 9 * u, m), 20 * u, false, alpha);
}

// Draws the planet emblem as lines in one colour. No disc is filled that could hide the ring's far
// half, so the part behind the planet is left out point by point. radius is half the ring's
// length; at 19 the planet's radius is 12.
void DrawRingRune(ImDrawList* draw_list, ImVec2 center, float radius, ImU32 color, float thickness) {
  const float rx = radius;
  const float ry = radius * 6 / 19;
  const float p = radius * 12 / 19;
  std::vector<ImVec2> run;
  // Ends the current stretch of ring. Clearing the points keeps the next stretch from being joined
  // to this one; a single point makes no line and is dropped.
  auto stroke = [&] {
    if (run.size() >= 2) draw_list->AddPolyline(run.data(), static_cast<int>(run.size()), color, 0, thickness);
    run.clear();
  };
  for (int i = 0; i <= 96; ++i) {
    const float a = kPi + i * kPi / 96;
    const ImVec2 at = Tilted(center, rx * std::cos(a), ry * std::sin(a));
    const float dx = at.x - center.x;
    const float dy = at.y - center.y;
    // The first point inside the planet draws the left stretch, further ones find the run empty,
    // and the points after them collect the right stretch for the call below the loop.
    if (dx * dx + dy * dy < p * p) {
      stroke();
      continue;
    }
    run.push_back(at);
  }
  stroke();
  draw_list->AddCircle(center, p, color, 0, thickness);
  // The near half crosses in front of the planet, so it is drawn whole, in one run.
  for (int i = 0; i <= 48; ++i) {
    const float a = i * kPi / 48;
    run.push_back(Tilted(center, rx * std::cos(a), ry * std::sin(a)));
  }
  stroke();
}

// light is the top colour and its alpha also sets the disc's fade, so the caller has to put the
// fade into it. `alpha` governs only the rims and the rune, and the alpha of dark is ignored.
void DrawStatusSeal(ImDrawList* draw_list, ImVec2 center, float radius, ImU32 light, ImU32 dark, int alpha) {
  const float r = radius;
  draw_list->AddCircleFilled(center, 1.16f * r, Gold(alpha), 40);
  draw_list->AddCircleFilled(center, 1.08f * r, GoldLight(alpha), 40);
  const int first = draw_list->VtxBuffer.Size;
  draw_list->AddCircleFilled(center, r, light, 40);
  ShadeVertical(draw_list, first, center.y - r, center.y + r, light, dark);
  // The line never gets thinner than one pixel: at radius 20 it is 2.2, at radius 5 the 0.55 is
  // raised to 1.
  DrawRingRune(draw_list, center, 0.62f * r, White(alpha), std::max(0.11f * r, 1.0f));
}

// Leaves the face empty for the caller to draw on. The halo needs room for 1.3 times the radius.
void DrawMedallion(ImDrawList* draw_list, ImVec2 center, float radius, int alpha) {
  const float r = radius;
  draw_list->AddCircleFilled(center, 1.3f * r, Col(0xFFC88C, alpha * 50 / 255), 48);
  draw_list->AddCircleFilled(center, 1.1f * r, Gold(alpha), 48);
  draw_list->AddCircleFilled(center, 1.05f * r, GoldLight(alpha), 48);
  const int first = draw_list->VtxBuffer.Size;
  // White goes first so that the vertices carry the fade; the gradient then tints them from white
  // to pale blue.
  draw_list->AddCircleFilled(center, r, White(alpha), 48);
  ShadeVertical(draw_list, first, center.y - r, center.y + r, 0xFFFFFFFFu, 0xFFFFE3CFu);
}

// radius is that of the inner disc. The gold frame reaches 1.26 times as far and the status lamp's
// setting, at the upper right, about 1.53 times.
void DrawFriendAvatar(ImDrawList* draw_list, ImVec2 center, float radius, StatusLight light, int alpha) {
  const float r = radius;
  const ImU32 gold_dark = Col(0x1E7AB0, alpha);
  const ImU32 gold_light = Col(0x69C9F3, alpha);
  const ImU32 gold_deep = Col(0x10527A, alpha);
  const ImU32 figure = Col(0xF7F1EE, alpha);
  draw_list->AddCircleFilled(center, 1.26f * r, gold_dark, 48);
  draw_list->AddCircleFilled(center, 1.17f * r, gold_light, 48);
  draw_list->AddCircleFilled(center, 1.07f * r, gold_deep, 48);
  int first = draw_list->VtxBuffer.Size;
  draw_list->AddCircleFilled(center, r, White(alpha), 48);
  ShadeVertical(draw_list, first, center.y - r, center.y + r, Col(0xD6BAA9, 255), Col(0xA8846F, 255));
  draw_list->AddCircleFilled(ImVec2(center.x, center.y - 0.22f * r), 0.34f * r, figure, 32);
  draw_list->PathClear();
  // The upper half of a circle, closed by a flat base. The base corners lie 0.56r aside and 0.78r
  // down, which is 0.96r from the centre, so the shoulders stay within the disc.
  draw_list->PathArcTo(ImVec2(center.x, center.y + 0.78f * r), 0.56f * r, kPi, 2 * kPi, 24);
  draw_list->PathFillConvex(figure);
  // 0.7071 is the cosine of 45 degrees. The distance 1.165r is halfway between the frame's radii
  // 1.07r and 1.26r, so the setting sits on the middle of the gold.
  const float reach = 1.165f * r * 0.7071f;
  const ImVec2 setting(center.x + reach, center.y - reach);
  const float bezel = 0.36f * r;
  draw_list->AddCircleFilled(setting, bezel, gold_dark, 24);
  draw_list->AddCircleFilled(setting, 0.85f * bezel, gold_light, 24);
  draw_list->AddCircleFilled(setting, 0.66f * bezel, gold_deep, 24);
  const float lamp = 0.52f * bezel;
  // Slate grey is the default, so kOff and any unexpected value look unlit.
  ImU32 top = Col(0x7E645A, 255);
  ImU32 bottom = Col(0x59423A, 255);
  if (light == kOnline) {
    top = Col(0x9ED646, 255);
    bottom = Col(0x5A7912, 255);
  } else if (light == kBusy) {
    top = Col(0x6A7AF0, 255);
    bottom = Col(0x2A32A8, 255);
  }
  // The count has to be taken afresh: with the old one the gradient would repaint the disc, figure
  // and bezel as well.
  first = draw_list->VtxBuffer.Size;
  draw_list->AddCircleFilled(setting, lamp, White(alpha), 20);
  ShadeVertical(draw_list, first, setting.y - lamp, setting.y + lamp, top, bottom);
  if (light == kOnline || light == kBusy)
    draw_list->AddCircleFilled(ImVec2(setting.x - 0.35f * lamp, setting.y - 0.35f * lamp), 0.3f * lamp,
                               White(alpha * 200 / 255), 12);
}

// The button grows leftward from right_center, so its width must be known before anything is
// placed. At size 20 and unit 1 the height is 38, the seal 30 and its content 22.2. The finials
// reach 12 units past each end and are not part of the returned width.
float DrawRuneButton(ImDrawList* draw_list, ImFont* font, float size, ImVec2 right_center, const char* label,
                     Stone stone, float unit, int alpha, bool* hit, const SealContent& seal) {
  const float u = unit;
  const float height = size + 18 * u;
  const float seal_height = height - 8 * u;
  const float content_height = 0.74f * seal_height;
  float content_width = 0;
  if (seal.control) {
    // Alpha 0 turns the hint's own drawing into a measurement, so this width and the hint drawn
    // later come from the same code.
    content_width = seal.pad ? VastrelGlyph(draw_list, font, right_center, content_height, seal.look, seal.control_id, 0)
                             : VastrelKey(draw_list, font, right_center.x, right_center.y, content_height, seal.key, 0);
  }
  // The seal is at least as wide as it is high, so a narrow hint or the rune gives a circle and a
  // long key name a pill.
  const float seal_width = seal.none ? 0.0f : std::max(content_width + 8 * u, seal_height);
  const float text_width = TextWidth(font, size, label);
  // The 34 units are 4 before the seal, 10 between seal and text and 20 after the text. At size 20
  // and unit 1, a text 60 wide with the ring rune takes 60 + 30 + 34 = 124, and without a seal 60
  // + 40 = 100.
  const float width = seal.none ? text_width + 40 * u : text_width + seal_width + 34 * u;
  const ImVec2 min(right_center.x - width, right_center.y - height / 2);
  const ImVec2 max(right_center.x, right_center.y + height / 2);
  // A call with alpha 0 only measures. It returns before the hit test, so *hit keeps the value it
  // had.
  if (alpha <= 0) return width;

  const bool amber = stone == kAmber;
  const int a = alpha;
  const ImU32 frame = amber ? GoldDeep(a) : Gold(a);
  const ImU32 frame_light = amber ? Col(0xA8E9FF, a) : GoldLight(a);
  const ImU32 glow = amber ? Col(0x46C4FF, a * 60 / 255) : Col(0xFFB48C, a * 50 / 255);
  const ImU32 face_top = amber ? Col(0xC4F3FF, a) : Col(0xFFFFFF, a);
  const ImU32 face_bottom = amber ? Col(0x3AB3F4, a) : Col(0xFAEEE6, a);
  const ImU32 inner = amber ? Col(0xFFFFFF, a * 140 / 255) : Col(0x66B8D8, a * 140 / 255);
  const ImU32 text = amber ? Col(0x041D2B, a) : Ink(a);
  const ImU32 seal_top = amber ? Col(0x125A8A, a) : Col(0xA85E2F, a);
  const ImU32 seal_bottom = amber ? Col(0x0A3A5A, a) : Col(0x632F1B, a);
  const ImU32 rune = amber ? Col(0xC2F4FF, a) : Col(0xFFF1D9, a);
  const float round = height / 2;

  draw_list->AddRectFilled(ImVec2(min.x, min.y + 8 * u), ImVec2(max.x, max.y + 6 * u), glow, round + 4 * u);
  // The finials go down before the rim, which covers their inner 4.5 units so that they seem to
  // grow out of it.
  DrawLeafFinial(draw_list, ImVec2(min.x - 6 * u, right_center.y), 12 * u, true, alpha);
  DrawLeafFinial(draw_list, ImVec2(max.x + 6 * u, right_center.y), 12 * u, false, alpha);
  auto grown = [&](float g, ImU32 color) {
    draw_list->AddRectFilled(ImVec2(min.x - g, min.y - g), ImVec2(max.x + g, max.y + g), color, round + g);
  };
  grown(4.5f * u, Col(0x0A3250, a * 64 / 255));
  grown(4 * u, frame);
  grown(2 * u, frame_light);
  const int first = draw_list->VtxBuffer.Size;
  draw_list->AddRectFilled(min, max, White(alpha), round);
  ShadeVertical(draw_list, first, min.y, max.y, face_top, face_bottom);
  // The shine stops where the rounded ends begin, as it would otherwise stick out of the curve.
  draw_list->AddLine(ImVec2(min.x + round, min.y + 1.5f * u), ImVec2(max.x - round, min.y + 1.5f * u),
                     White(a * 220 / 255), 1.5f * u);
  draw_list->AddRect(ImVec2(min.x + 3 * u, min.y + 3 * u), ImVec2(max.x - 3 * u, max.y - 3 * u), inner,
                     std::max(round - 3 * u, 0.0f), 0, u);

  if (seal.none) {
    kitobj028::AddTextMiddleLeft(draw_list, font, size, ImVec2(min.x + 20 * u, right_center.y), text, label ? label : "");
  } else {
    // The seal starts 4 units inside the left end. The same 4 units remain above and below, since
    // seal_height is 8 units less than height.
    const ImVec2 c(min.x + 4 * u + seal_width / 2, right_center.y);
    const ImVec2 smin(c.x - seal_width / 2, c.y - seal_height / 2);
    const ImVec2 smax(c.x + seal_width / 2, c.y + seal_height / 2);
    const float g = 1.5f * u;
    draw_list->AddRectFilled(ImVec2(smin.x - g, smin.y - g), ImVec2(smax.x + g, smax.y + g), frame_light,
                             seal_height / 2 + g);
    const int seal_first = draw_list->VtxBuffer.Size;
    draw_list->AddRectFilled(smin, smax, seal_top, seal_height / 2);
    ShadeVertical(draw_list, seal_first, smin.y, smax.y, seal_top, seal_bottom);
    // A glyph is centred on c, but a key cap is placed by its left edge, so half the measured
    // width is taken off.
    if (seal.control && seal.pad)
      VastrelGlyph(draw_list, font, c, content_height, seal.look, seal.control_id, alpha);
    else if (seal.control)
      VastrelKey(draw_list, font, c.x - content_width / 2, right_center.y, content_height, seal.key, alpha);
    else
      DrawRingRune(draw_list, c, 0.36f * seal_height, rune, std::max(1.6f * u, 1.0f));
    kitobj028::AddTextMiddleLeft(draw_list, font, size, ImVec2(smax.x + 10 * u, right_center.y), text,
                                 label ? label : "");
  }
  // True only in the frame of the press, not while the button is held. The test takes the full
  // rectangle from min to max, including the corners outside the rounding but not the rim or
  // finials.
  if (hit) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // A button under another dialog is not hit through it.
    *hit = rex::ui::DrawingDialogHasInput() && ImGui::IsMouseClicked(0, false) && mouse.x >= min.x && mouse.x <= max.x && mouse.y >= min.y &&
           mouse.y <= max.y;
  }
  return width;
}

}  // namespace tolva::kitobj036
