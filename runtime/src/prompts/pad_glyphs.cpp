/*
 * Paints one controller button per call on a fresh canvas and returns its RGBA bytes.
 * DrawPlayStationGlyph picks a painter by button; the painters size their shapes from the canvas
 * and fill them back to front, the body before its symbol or label. Labels use the outline font
 * when one is loaded and a size fits, and pixel bitmaps otherwise. The only state kept here is two
 * symbol bitmaps, built on first use.
 */
#include "prompts/pad_glyphs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "prompts/bitmap.h"
#include "prompts/canvas.h"
#include "prompts/legend_font.h"

namespace tolva::prompts {
namespace {

constexpr Rgb kPsBodyTop{58, 64, 78};
constexpr Rgb kPsBodyBottom{20, 23, 30};
constexpr Rgb kPsHole{12, 14, 18};
constexpr Rgb kPsRim{176, 190, 214};
constexpr Rgb kWhite{246, 248, 252};
constexpr Rgb kInk{6, 5, 4};
constexpr Rgb kPsSymbolGrey{200, 206, 218};
constexpr Rgb kPsCross{92, 170, 255};
constexpr Rgb kPsCircle{255, 82, 82};
constexpr Rgb kPsSquare{255, 120, 205};
constexpr Rgb kPsTriangle{40, 220, 140};

constexpr float kRimHalf = 0.6f;
constexpr float kLabelCapMax = 12.0f;
constexpr float kLabelCapMin = 5.0f;

const Bitmap& SymbolOptions() {
  static const Bitmap b = BitmapFromRows({"#######", ".......", "#######", ".......", "#######"});
  return b;
}

const Bitmap& SymbolCreate() {
  static const Bitmap b = BitmapFromRows({"#..#..#", "#..#..#", ".#.#.#.", ".#.#.#.", "..###.."});
  return b;
}

ColorFn Solid(Rgb c) {
  return [c](float, float) { return c; };
}

ColorFn Body(float y0, float y1) { return VerticalGradient(kPsBodyTop, kPsBodyBottom, y0, y1); }

// The shape is inset by the same half width the shell uses, so the rim lies inside the outline
// instead of straddling it.
void FillRim(Canvas& canvas, const Sdf& shape) { canvas.Fill(Shell(Inset(shape, kRimHalf), kRimHalf), kPsRim); }

float W(const Canvas& c) { return static_cast<float>(c.width()); }
float H(const Canvas& c) { return static_cast<float>(c.height()); }

// Tries the largest cap height first and goes down in half-pixel steps. A max_h of 10 starts at 9
// and ends at 5; a max_h of 5 gives 4.5 and is refused at once. False means nothing was drawn, so
// the caller can draw a bitmap instead.
bool PsSmoothLabel(Canvas& canvas, std::string_view label, float cx, float cy, int max_w, int max_h) {
  if (!HasLegendFont()) return false;
  float cap = std::min(kLabelCapMax, static_cast<float>(max_h) * 0.9f);
  if (cap < kLabelCapMin) return false;
  for (;;) {
    const Coverage text = TextCoverage(label, cap);
    if (text.width != 0 && text.width <= max_w) {
      const int x = static_cast<int>(std::round(cx - static_cast<float>(text.width) * 0.5f));
      // Centres the band from cap line to baseline, so strokes rising above the cap line or
      // hanging below the baseline don't shift the label.
      const int y = static_cast<int>(std::round(cy - static_cast<float>(text.cap_rows) * 0.5f)) - text.cap_top;
      // The dark copy goes first, one pixel right and down, as a shadow under the white one.
      DrawCoverage(canvas, text, x + 1, y + 1, Solid(kInk));
      DrawCoverage(canvas, text, x, y, Solid(kWhite));
      return true;
    }
    if (cap - 0.5f < kLabelCapMin) return false;
    cap -= 0.5f;
  }
}

void PsLabel(Canvas& canvas, std::string_view label, float cx, float cy, int max_w, int max_h) {
  if (PsSmoothLabel(canvas, label, cx, cy, max_w, max_h)) return;
  Bitmap rows = TextBitmap(label, false);
  // The second argument asks for the smaller lettering, used when the larger is empty or too wide.
  if (rows.empty() || rows.width > max_w) rows = TextBitmap(label, true);
  const int scale = FitScale(rows, max_w, max_h);
  const bool bold = scale == 1 && rows.width < max_w;
  DrawBitmap(canvas, rows, cx, cy, scale, Solid(kWhite), bold, &kInk);
}

void DrawPsFace(Canvas& canvas, PadButton button, PsModel model) {
  const float w = W(canvas), h = H(canvas), cx = w * 0.5f, cy = h * 0.5f;
  const float r = std::min(w, h) * 0.5f - 0.6f;
  canvas.Fill(Circle(cx, cy, r), Body(cy - r, cy + r));
  canvas.Fill(Ring(cx, cy, r - 0.6f, 0.6f), kPsHole);
  const float s = r * 0.5f;
  // Strokes scale with the radius but stop shrinking at 1.05, which takes over below a radius of
  // about 8.1.
  const float t = std::max(r * 0.13f, 1.05f);
  Rgb colour = kPsSymbolGrey;
  if (model != PsModel::kDualSense) {
    switch (button) {
      case PadButton::kA: colour = kPsCross; break;
      case PadButton::kB: colour = kPsCircle; break;
      case PadButton::kX: colour = kPsSquare; break;
      // The caller sends only the four face buttons, so default means kY here and in the switch
      // below.
      default: colour = kPsTriangle; break;
    }
  }
  Sdf symbol;
  switch (button) {
    case PadButton::kA:
      symbol = Union({Segment(cx - s, cy - s, cx + s, cy + s, t), Segment(cx + s, cy - s, cx - s, cy + s, t)});
      break;
    case PadButton::kB: symbol = Ring(cx, cy, s * 0.98f, t); break;
    case PadButton::kX: symbol = Shell(RoundedRect(cx, cy, s * 0.86f, s * 0.86f, 0.8f), t); break;
    default: {
      const float q = s * 1.1f;
      // Apex and base sit at unequal distances from the centre: for s = 6.7, q is 7.37, the apex
      // about 7.0 above and the base about 5.3 below.
      const float ax = cx, ay = cy - 0.95f * q;
      const float lx = cx - q, rx = cx + q, by = cy + 0.72f * q;
      symbol = Union({Segment(ax, ay, rx, by, t), Segment(rx, by, lx, by, t), Segment(lx, by, ax, ay, t)});
      break;
    }
  }
  canvas.Fill(symbol, colour);
}

Sdf Pill(const Canvas& canvas, float radius_share) {
  // The callers repeat this 0.3 share for their gradient; the two have to change together.
  const float cx = W(canvas) * 0.5f, cy = H(canvas) * 0.5f, half_h = H(canvas) * 0.3f;
  return RoundedRect(cx, cy, cx - 0.6f, half_h, half_h * radius_share);
}

void DrawPsBumper(Canvas& canvas, std::string_view label) {
  const float w = W(canvas), h = H(canvas), cx = w * 0.5f, cy = h * 0.5f, half_h = h * 0.3f;
  const Sdf pill = Pill(canvas, 0.75f);
  canvas.Fill(pill, Body(cy - half_h, cy + half_h));
  FillRim(canvas, pill);
  // On a canvas 28 high, half_h is 8.4 and the label gets 13 rows.
  PsLabel(canvas, label, cx, cy, static_cast<int>(w - 6), static_cast<int>(2 * half_h - 3));
}

void DrawPsMenuButton(Canvas& canvas, const Bitmap& symbol) {
  const float cx = W(canvas) * 0.5f, cy = H(canvas) * 0.5f, half_h = H(canvas) * 0.3f;
  const Sdf pill = Pill(canvas, 0.6f);
  canvas.Fill(pill, Body(cy - half_h, cy + half_h));
  FillRim(canvas, pill);
  DrawBitmap(canvas, symbol, cx, cy, 1, Solid(kWhite), false, &kInk);
}

void DrawPsTrigger(Canvas& canvas, std::string_view label) {
  const float w = W(canvas), h = H(canvas), cx = w * 0.5f;
  const float half_w = cx - 0.6f, top = 1.0f, bottom = h - 1.5f, dome_cy = top + half_w * 0.9f;
  const float dome_ry = dome_cy - top;
  const Sdf dome = [cx, dome_cy, half_w, dome_ry](float x, float y) {
    // Zero on the ellipse, negative inside. Multiplying by half_w turns the ratio into rough pixel
    // units, which the rim width is also measured in.
    return half_w * (std::hypot((x - cx) / half_w, (y - dome_cy) / dome_ry) - 1.0f);
  };
  // The dome's lower half overlaps the rectangle, so the union has no notch where the two meet.
  const Sdf body =
      Union({RoundedRect(cx, (dome_cy + bottom) * 0.5f, half_w, (bottom - dome_cy) * 0.5f, 2.5f), dome});
  canvas.Fill(body, Body(top, bottom));
  FillRim(canvas, body);
  // Set 2 pixels below the middle, away from the narrowing top of the dome.
  PsLabel(canvas, label, cx, (top + bottom) * 0.5f + 2.0f, static_cast<int>(w - 6), static_cast<int>(h * 0.5f));
}

void DrawPsStick(Canvas& canvas, char side, bool pressed) {
  const float w = W(canvas), h = H(canvas), cx = w * 0.5f, cy = h * 0.5f;
  const float r = std::min(w, h) * 0.5f - 0.6f;
  // A pressed stick has a wider cap and two rings; a free one has a single ring and four dots on
  // the edge.
  const float cap = pressed ? r - 1.4f : r - 2.2f;
  canvas.Fill(Circle(cx, cy, r), kPsHole);
  canvas.Fill(Circle(cx, cy, cap), Body(cy - cap, cy + cap));
  if (pressed) {
    canvas.Fill(Ring(cx, cy, cap - 0.4f, 0.6f), kWhite);
    canvas.Fill(Ring(cx, cy, cap - 2.6f, 0.5f), kPsRim);
  } else {
    canvas.Fill(Ring(cx, cy, cap, 0.5f), kPsRim);
    for (int i = 0; i < 4; ++i) {
      const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 2.0f;
      canvas.Fill(Circle(cx + std::cos(a) * (r - 0.9f), cy + std::sin(a) * (r - 0.9f), 0.9f), kWhite);
    }
  }
  // Views the parameter itself, so it must not outlive this call.
  const std::string_view letter(&side, 1);
  // Room for the letter is taken from the cap, not the canvas: a cap radius of 11.2 gives 15 by 12
  // pixels.
  if (!PsSmoothLabel(canvas, letter, cx, cy, static_cast<int>(cap * 1.4f), static_cast<int>(cap * 1.1f))) {
    DrawBitmap(canvas, TextBitmap(letter, false), cx, cy, 1, Solid(kWhite), true, &kInk);
  }
}

void DrawPsDpad(Canvas& canvas, bool up, bool down, bool left, bool right) {
  const float w = W(canvas), h = H(canvas), cx = w * 0.5f, cy = h * 0.5f;
  const float a = std::min(w, h) * 0.5f - 0.6f;
  const float t = a * 0.36f;
  const Sdf arms = Union({RoundedRect(cx, cy, a, t, 1.5f), RoundedRect(cx, cy, t, a, 1.5f)});
  canvas.Fill(arms, Body(cy - a, cy + a));
  FillRim(canvas, arms);
  // The whole cross is drawn in any case and the flags only add lit bars. These stay clear of
  // centre and tips: with a = 13.4 a bar is centred 8.3 out and reaches from about 4.3 to 12.3.
  const float reach = 0.62f * a;
  if (up) canvas.Fill(RoundedRect(cx, cy - reach, t - 1.4f, a * 0.3f, 1.0f), kWhite);
  if (down) canvas.Fill(RoundedRect(cx, cy + reach, t - 1.4f, a * 0.3f, 1.0f), kWhite);
  if (left) canvas.Fill(RoundedRect(cx - reach, cy, a * 0.3f, t - 1.4f, 1.0f), kWhite);
  if (right) canvas.Fill(RoundedRect(cx + reach, cy, a * 0.3f, t - 1.4f, 1.0f), kWhite);
}

}  // namespace

std::vector<std::uint8_t> DrawPlayStationGlyph(PadButton button, int width, int height, PsModel model) {
  Canvas canvas(width, height);
  switch (button) {
    case PadButton::kA:
    case PadButton::kB:
    case PadButton::kX:
    case PadButton::kY: DrawPsFace(canvas, button, model); break;
    case PadButton::kLeftTrigger: DrawPsTrigger(canvas, "L2"); break;
    case PadButton::kRightTrigger: DrawPsTrigger(canvas, "R2"); break;
    case PadButton::kLeftShoulder: DrawPsBumper(canvas, "L1"); break;
    case PadButton::kRightShoulder: DrawPsBumper(canvas, "R1"); break;
    case PadButton::kStart: DrawPsMenuButton(canvas, SymbolOptions()); break;
    case PadButton::kBack: DrawPsMenuButton(canvas, SymbolCreate()); break;
    case PadButton::kLeftStick: DrawPsStick(canvas, 'L', false); break;
    case PadButton::kRightStick: DrawPsStick(canvas, 'R', false); break;
    case PadButton::kLeftStickPress: DrawPsStick(canvas, 'L', true); break;
    case PadButton::kRightStickPress: DrawPsStick(canvas, 'R', true); break;
    case PadButton::kDpadAll: DrawPsDpad(canvas, true, true, true, true); break;
    case PadButton::kDpadUp: DrawPsDpad(canvas, true, false, false, false); break;
    case PadButton::kDpadDown: DrawPsDpad(canvas, false, true, false, false); break;
    case PadButton::kDpadLeft: DrawPsDpad(canvas, false, false, true, false); break;
    case PadButton::kDpadRight: DrawPsDpad(canvas, false, false, false, true); break;
    case PadButton::kDpadUpDown: DrawPsDpad(canvas, true, true, false, false); break;
    case PadButton::kDpadLeftRight: DrawPsDpad(canvas, false, false, true, true); break;
    default: break;
  }
  return canvas.ToRgba8();
}

}  // namespace tolva::prompts
