/*
 * Draws keyboard and mouse prompts from key names. DescribeKey turns a name into a KeyFace, and
 * DrawPcGlyph chooses by layout whether to paint one key, a mouse, a cross of four keys or a pair.
 * The cross and pair layouts first try a compact form, which reports failure before it has painted
 * anything, and then fall back to separate small keys. Text comes from the outline font if one is
 * loaded and a size fits, and from pixel bitmaps otherwise. The symbol bitmaps and the name table
 * are built on first use and not changed afterwards; KeyFace values point to those bitmaps.
 */
#include "prompts/pc_glyphs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "prompts/bitmap.h"
#include "prompts/canvas.h"
#include "prompts/legend_font.h"

namespace tolva::prompts {
namespace {

constexpr Rgb kTharnBlack{9, 6, 4};
constexpr Rgb kTharnFace{24, 15, 8};
constexpr Rgb kAmberHot{255, 228, 150};
constexpr Rgb kAmber{255, 168, 40};
constexpr Rgb kAmberDeep{214, 96, 10};
constexpr std::uint32_t kRaggedSeed = 11;

enum class MouseButton : std::uint8_t {
  kNone = 0,
  kLeft = 1,
  kRight = 2,
  kMiddle = 3,
  kBack = 4,
  kForward = 5,
  kWheelUp = 6,
  kWheelDown = 7,
};

// What to draw for one key. Drawing code tests mouse first, then symbol, and uses text only when
// neither is set; mini is the single character used where a key gets very little room.
struct KeyFace {
  MouseButton mouse = MouseButton::kNone;
  const Bitmap* symbol = nullptr;  // not owned
  std::string text;
  std::string caption;
  bool wide = false;
  char mini = '?';
};

KeyFace TextKey(std::string text, char mini, bool wide) {
  KeyFace f;
  f.text = std::move(text);
  f.mini = mini;
  f.wide = wide;
  return f;
}

KeyFace SymbolKey(const Bitmap* symbol, char mini, bool wide) {
  KeyFace f;
  f.symbol = symbol;
  f.mini = mini;
  f.wide = wide;
  return f;
}

KeyFace MouseKey(MouseButton button) {
  KeyFace f;
  f.mouse = button;
  f.mini = 'M';
  return f;
}

// One piece of text in either form. An outline mask wins when it has any width, and its height
// counts only the rows between cap line and baseline, so overhanging strokes don't take part in
// layout.
struct Legend {
  Bitmap bitmap;
  Coverage coverage;

  int width() const { return coverage.width != 0 ? coverage.width : bitmap.width; }
  int height() const { return coverage.width != 0 ? coverage.cap_rows : bitmap.height; }
  bool empty() const { return coverage.width == 0 && bitmap.width == 0; }
};

// Each symbol is a function-local static: built on first call and at one address for the rest of
// the run. The name table stores that address and ArrowDirection compares it, so these must not
// return copies.
#define TOLVA_SYMBOL(name, ...)                             \
  const Bitmap& name() {                                    \
    static const Bitmap b = BitmapFromRows({__VA_ARGS__}); \
    return b;                                               \
  }
TOLVA_SYMBOL(SymbolEnter, "......##", "......##", "..#...##", ".##...##", "########", ".##.....", "..#.....")
TOLVA_SYMBOL(SymbolSpace, "##...........##", "##...........##", "###############", "###############")
TOLVA_SYMBOL(SymbolTab, "......#...##", "......##..##", "#########.##", "#########.##", "......##..##",
             "......#...##")
TOLVA_SYMBOL(SymbolBackspace, "..#.......", ".##.......", "##########", ".##.......", "..#.......")
TOLVA_SYMBOL(SymbolArrowLeft, "...#...", "..##...", ".######", "#######", ".######", "..##...", "...#...")
TOLVA_SYMBOL(SymbolArrowRight, "...#...", "...##..", "######.", "#######", "######.", "...##..", "...#...")
TOLVA_SYMBOL(SymbolArrowUp, "...#...", "..###..", ".#####.", "#######", "..###..", "..###..", "..###..")
TOLVA_SYMBOL(SymbolArrowDown, "..###..", "..###..", "..###..", "#######", ".#####.", "..###..", "...#...")
TOLVA_SYMBOL(SymbolShift, "....#....", "...###...", "..#####..", ".#######.", "#########", "..#####..", "..#####..",
             "..#####..")
TOLVA_SYMBOL(SymbolCapsLock, "....#....", "...###...", "..#####..", ".#######.", "#########", "..#####..",
             "..#####..", ".........", "..#####..")
TOLVA_SYMBOL(SymbolMove, "..#..", ".###.", "#.#.#", "#####", "#.#.#", ".###.", "..#..")
#undef TOLVA_SYMBOL

const std::unordered_map<std::string, KeyFace>& Named() {
  // Names must be lower case here because DescribeKey lowers its input before looking it up.
  // Several names may share one face, such as return and enter.
  static const std::unordered_map<std::string, KeyFace> named = [] {
    std::unordered_map<std::string, KeyFace> m;
    const std::pair<const char*, char> punctuation[] = {
        {"backtick", '`'}, {"minus", '-'},     {"plus", '+'},      {"comma", ','},
        {"period", '.'},   {"semicolon", ';'}, {"slash", '/'},     {"backslash", '\\'},
        {"lbracket", '['}, {"rbracket", ']'},  {"quote", '\''}};
    for (auto [name, c] : punctuation) m[name] = TextKey(std::string(1, c), c, false);
    m["escape"] = TextKey("ESC", 'E', true);
    m["return"] = SymbolKey(&SymbolEnter(), '_', true);
    m["enter"] = SymbolKey(&SymbolEnter(), '_', true);
    m["space"] = SymbolKey(&SymbolSpace(), '_', true);
    m["tab"] = SymbolKey(&SymbolTab(), 'T', true);
    m["backspace"] = SymbolKey(&SymbolBackspace(), 'B', true);
    m["delete"] = TextKey("DEL", 'D', true);
    m["insert"] = TextKey("INS", 'I', true);
    m["home"] = TextKey("HOME", 'H', true);
    m["end"] = TextKey("END", 'E', true);
    m["pageup"] = TextKey("PGUP", 'P', true);
    m["pagedown"] = TextKey("PGDN", 'P', true);
    m["left"] = SymbolKey(&SymbolArrowLeft(), '<', false);
    m["right"] = SymbolKey(&SymbolArrowRight(), '>', false);
    m["up"] = SymbolKey(&SymbolArrowUp(), '^', false);
    m["down"] = SymbolKey(&SymbolArrowDown(), 'v', false);
    m["shift"] = SymbolKey(&SymbolShift(), 'S', true);
    m["control"] = TextKey("CTRL", 'C', true);
    m["ctrl"] = TextKey("CTRL", 'C', true);
    m["alt"] = TextKey("ALT", 'A', true);
    m["printscreen"] = TextKey("PRT", 'P', true);
    m["pause"] = TextKey("PAU", 'P', true);
    m["capslock"] = SymbolKey(&SymbolCapsLock(), 'C', true);
    m["numlock"] = TextKey("NUM", 'N', true);
    m["scrolllock"] = TextKey("SCR", 'S', true);
    m["lmb"] = MouseKey(MouseButton::kLeft);
    m["rmb"] = MouseKey(MouseButton::kRight);
    m["mmb"] = MouseKey(MouseButton::kMiddle);
    m["middlemouse"] = MouseKey(MouseButton::kMiddle);
    for (const char* n : {"mb4", "mouse4", "xbutton1"}) m[n] = MouseKey(MouseButton::kBack);
    for (const char* n : {"mb5", "mouse5", "xbutton2"}) m[n] = MouseKey(MouseButton::kForward);
    m["wheelup"] = MouseKey(MouseButton::kWheelUp);
    m["wheeldown"] = MouseKey(MouseButton::kWheelDown);
    return m;
  }();
  return named;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Turns any name into something drawable; a name no rule knows gives a plain "?" key. The rules
// run in order: one letter or digit, function keys, numpad, then the table. So "f" is the letter
// F, "f12" becomes "F12", and "Numpad5" becomes a 5 with the caption NUM.
KeyFace DescribeKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (key.size() == 1 && IsAlnum(key[0])) return TextKey(std::string(1, Upper(key[0])), Upper(key[0]), false);
  if (key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), IsDigit)) {
    return TextKey("F" + key.substr(1), 'F', false);
  }
  if (key.starts_with("numpad")) {
    const std::string rest = key.substr(6);
    KeyFace f = TextKey("?", '?', false);
    if (rest.size() == 1 && IsDigit(rest[0])) {
      f = TextKey(rest, rest[0], false);
    } else if (rest == "plus" || rest == "star" || rest == "minus" || rest == "slash") {
      const char c = rest == "plus" ? '+' : rest == "star" ? '*' : rest == "minus" ? '-' : '/';
      f = TextKey(std::string(1, c), c, false);
    } else if (rest == "enter") {
      f = SymbolKey(&SymbolEnter(), '_', false);
    }
    f.caption = "NUM";
    return f;
  }
  if (auto it = Named().find(key); it != Named().end()) return it->second;
  return TextKey("?", '?', false);
}

float Nearest(float v) { return std::round(v); }

ColorFn Solid(Rgb c) {
  return [c](float, float) { return c; };
}

ColorFn AmberGradient(float y0, float y1) { return VerticalGradient(kAmberHot, kAmber, y0, y1); }

// Adds noise to the distance, which pushes the outline in or out from place to place. Two noises
// with different seeds are mixed; their weights 0.7 and 0.3 add up to 1, so amplitude alone sets
// the strength.
Sdf Ragged(Sdf shape, std::uint32_t seed, float amplitude) {
  return [shape = std::move(shape), seed, amplitude](float x, float y) {
    return shape(x, y) +
           amplitude * (0.7f * ValueNoise(x, y, seed, 2.6f) + 0.3f * ValueNoise(x, y, seed + 7, 1.2f));
  };
}

// Layers go from the outermost inwards: an amber edge grown by 1.1, the black cap, then the face
// inset by 1.6. Each later fill covers the middle of the one before, so another order would hide
// the inner layers. All three start from the same ragged base, so their edges follow each other.
void FillKeyCap(Canvas& canvas, const Sdf& cap, float top, float bottom) {
  const Sdf base = Ragged(cap, kRaggedSeed, 0.35f);
  canvas.Fill(Inset(base, -1.1f), VerticalGradient(kAmber, kAmberDeep, top, bottom));
  canvas.Fill(base, kTharnBlack);
  canvas.Fill(Inset(base, 1.6f), kTharnFace);
}

// Bitmap choice for a key: the symbol if there is one, then large lettering if it fits, then small
// lettering with characters dropped from the end until it does. HOME may thus shrink to HOM or HO,
// and an empty remainder gives "?".
Bitmap LegendFor(const KeyFace& face, int max_w, int legend_h) {
  if (face.symbol != nullptr) return *face.symbol;
  Bitmap large = TextBitmap(face.text, false);
  if (large.width != 0 && large.width < max_w && large.height <= legend_h) return large;
  std::string text = face.text;
  while (!text.empty()) {
    Bitmap small = TextBitmap(text, true);
    if (small.width != 0 && small.width <= max_w) return small;
    text.pop_back();
  }
  return TextBitmap("?", true);
}

// Draws a cap over nearly the full width and sets caption and legend in it as one centred stack.
// Text goes through the outline font when a size from 12 down to 5 fits; symbols, and text that
// finds no size, use bitmaps.
void DrawKey(Canvas& canvas, const KeyFace& face) {
  const float w = static_cast<float>(canvas.width()), h = static_cast<float>(canvas.height());
  const float cx = w / 2, half_w = cx - 1.6f;
  // Wide keys are flatter. On a canvas 40 high a wide key is 28 tall and leaves 24 rows for its
  // legend, a normal one 32 tall with 28 rows.
  const float key_h = face.wide ? 0.7f * h : 0.8f * h;
  const float top = (h - key_h) / 2, cy = top + key_h / 2;
  FillKeyCap(canvas, RoundedRect(cx, cy, half_w, key_h / 2, 3.0f), top, top + key_h);
  const int max_w = static_cast<int>(2 * half_w - 3);
  const int max_h = static_cast<int>(key_h - 4);
  Bitmap caption;
  int legend_h = max_h;
  if (!face.caption.empty()) {
    caption = TextBitmap(face.caption, true);
    legend_h = max_h - (caption.height + 1);
  }
  auto draw_caption = [&](float top2) {
    if (caption.empty()) return;
    DrawBitmap(canvas, caption, cx, top2 + static_cast<float>(caption.height) / 2, 1, Solid(kAmberDeep), false,
               nullptr);
  };

  if (face.symbol == nullptr && HasLegendFont()) {
    // A legend_h of 10 starts at 7.8 and ends at 5.3. At 6 rows or fewer the loop doesn't run at
    // all and the bitmap path takes over.
    for (float cap = std::min(12.0f, 0.78f * static_cast<float>(legend_h)); cap >= 5.0f; cap -= 0.5f) {
      const Coverage text = TextCoverage(face.text, cap);
      if (text.width == 0 || text.width > max_w) continue;
      const float lead = caption.empty() ? 0.0f : static_cast<float>(caption.height + 2);
      const float total = lead + static_cast<float>(text.cap_rows);
      const float top2 = cy - total / 2;
      draw_caption(top2);
      const float x = Nearest(cx - static_cast<float>(text.width) / 2);
      const float cap_y = Nearest(top2 + lead);
      // cap_top is taken off because the mask may begin above the cap line; cap_y is where the
      // tops of the capitals belong.
      DrawCoverage(canvas, text, static_cast<int>(x), static_cast<int>(cap_y) - text.cap_top,
                   AmberGradient(cap_y, cap_y + static_cast<float>(text.cap_rows)));
      return;
    }
  }

  const Bitmap legend = LegendFor(face, max_w, legend_h);
  const int scale = FitScale(legend, max_w, legend_h);
  const bool bold = face.symbol == nullptr && scale == 1 && face.text.size() == 1 && legend.width < max_w;
  const float lead = caption.empty() ? 0.0f : static_cast<float>(caption.height + 1);
  const float legend_px = static_cast<float>(legend.height * scale);
  const float top2 = cy - (lead + legend_px) / 2;
  draw_caption(top2);
  const float legend_cy = top2 + lead + legend_px / 2;
  DrawBitmap(canvas, legend, cx, legend_cy, scale, AmberGradient(legend_cy - legend_px / 2, legend_cy + legend_px / 2),
             bold, nullptr);
}

// Draws a mouse with at most one part highlighted; kNone lights nothing. The order is body, lit
// button, dividing lines, wheel, then arrows or side buttons, so the lines stay visible beside a
// lit button and the wheel covers the seam.
void DrawMouse(Canvas& canvas, MouseButton lit, bool look) {
  const float w = static_cast<float>(canvas.width()), h = static_cast<float>(canvas.height());
  const bool side = lit == MouseButton::kBack || lit == MouseButton::kForward;
  // Side buttons stick out on the left, so the body moves right by 1.2 and its width limit shrinks
  // by the same amount.
  const float shift = side ? 1.2f : 0.0f;
  const float cx = w / 2 + shift, cy = h / 2, half_h = h / 2 - 1.6f;
  const float half_w = std::min(0.4f * h, w / 2 - 1.6f - shift);
  const Sdf egg = [cx, cy, half_h, half_w](float x, float y) {
    // The width grows from 86 percent at the top to full at the bottom. The clamp holds t in 0 to
    // 1, so points above or below the body use the end widths.
    const float t = std::clamp((y - (cy - half_h)) / (2 * half_h), 0.0f, 1.0f);
    const float rx = half_w * (0.86f + 0.14f * t);
    return std::min(half_h, rx) * (std::hypot((x - cx) / rx, (y - cy) / half_h) - 1.0f);
  };
  FillKeyCap(canvas, egg, cy - half_h, cy + half_h);
  const float split_y = cy - 0.02f * half_h;
  if (lit == MouseButton::kLeft || lit == MouseButton::kRight) {
    const bool left = lit == MouseButton::kLeft;
    canvas.Fill(
        [=](float x, float y) {
          const float side_d = left ? x - cx + 0.7f : cx + 0.7f - x;
          // max intersects the three regions: this side of the seam by 0.7, above the split line
          // by 0.6, and 0.4 inside the body.
          return std::max({side_d, y - split_y + 0.6f, egg(x, y) + 0.4f});
        },
        AmberGradient(cy - half_h, split_y));
  }
  canvas.Fill([=](float x, float y) { return std::max(std::abs(y - split_y) - 0.5f, egg(x, y) + 0.4f); },
              kAmberDeep);
  canvas.Fill(
      [=](float x, float y) { return std::max({std::abs(x - cx) - 0.5f, y - split_y, egg(x, y) + 0.4f}); },
      kAmberDeep);
  const Sdf wheel = RoundedRect(cx, cy - half_h / 2, 1.3f, 0.2f * half_h, 1.2f);
  canvas.Fill(Inset(wheel, -0.8f), kTharnBlack);
  const bool wheel_lit =
      lit == MouseButton::kMiddle || lit == MouseButton::kWheelUp || lit == MouseButton::kWheelDown;
  canvas.Fill(wheel, wheel_lit ? kAmberHot : kAmberDeep);
  if (lit == MouseButton::kWheelUp || lit == MouseButton::kWheelDown) {
    DrawBitmap(canvas, lit == MouseButton::kWheelUp ? SymbolArrowUp() : SymbolArrowDown(), cx, cy + 0.4f * half_h,
               1, AmberGradient(0, h), false, nullptr);
  }
  if (side) {
    // Forward is the upper button and back the lower, 4.2 further down.
    const float sx = cx - 0.93f * half_w, fy = split_y + 2.0f, by = fy + 4.2f;
    canvas.Fill(Inset(RoundedRect(sx, fy, 1.5f, 1.7f, 0.8f), -0.8f), kTharnBlack);
    canvas.Fill(Inset(RoundedRect(sx, by, 1.5f, 1.7f, 0.8f), -0.8f), kTharnBlack);
    canvas.Fill(RoundedRect(sx, fy, 1.5f, 1.7f, 0.8f), lit == MouseButton::kForward ? kAmberHot : kAmberDeep);
    canvas.Fill(RoundedRect(sx, by, 1.5f, 1.7f, 0.8f), lit == MouseButton::kBack ? kAmberHot : kAmberDeep);
  }
  if (look) DrawBitmap(canvas, SymbolMove(), cx, cy + 0.45f * half_h, 1, AmberGradient(0, h), false, nullptr);
}

// One legend with its left edge at x, standing on `bottom`.
void DrawLegendAt(Canvas& canvas, const Legend& l, float x, float bottom, const ColorFn& colour) {
  if (l.coverage.width != 0) {
    // Subtracting cap_rows and cap_top puts the baseline on bottom: with bottom 20, cap_rows 7 and
    // cap_top 1 the mask starts at row 12 and its cap line falls on row 13.
    DrawCoverage(canvas, l.coverage, static_cast<int>(x),
                 static_cast<int>(bottom) - l.coverage.cap_rows - l.coverage.cap_top, colour);
  } else {
    DrawBitmap(canvas, l.bitmap, x + static_cast<float>(l.bitmap.width) / 2,
               bottom - static_cast<float>(l.bitmap.height) / 2, 1, colour, false, nullptr);
  }
}

// Sets legends side by side without gaps on a shared baseline. One gradient spans the tallest of
// them, so equal heights get equal colours.
void DrawLegendRow(Canvas& canvas, const std::vector<Legend>& legends, float cx, float cy) {
  int total = 0, row_h = 0;
  for (const Legend& l : legends) {
    total += l.width();
    row_h = std::max(row_h, l.height());
  }
  float x = Nearest(cx - static_cast<float>(total) / 2);
  const float top = Nearest(cy - static_cast<float>(row_h) / 2);
  const float bottom = top + static_cast<float>(row_h);
  const ColorFn colour = AmberGradient(top, bottom);
  for (const Legend& l : legends) {
    DrawLegendAt(canvas, l, x, bottom, colour);
    x += static_cast<float>(l.width());
  }
}

// A short key list gives "?", which DescribeKey turns into an unknown key, so the layouts can ask
// for a constant number of keys without checking.
std::string KeyAt(const std::vector<std::string>& keys, std::size_t i) { return i < keys.size() ? keys[i] : "?"; }

// Two caps, one key above three, with keys in the order up, left, down, right: W, A, S, D gives
// "W" over "ASD". Returns false with the canvas untouched if a key is a mouse button or a symbol,
// or if no size fits.
bool CompactCross(Canvas& canvas, const std::vector<std::string>& keys) {
  const float w = static_cast<float>(canvas.width()), h = static_cast<float>(canvas.height());
  std::string chars;
  for (std::size_t i = 0; i < 4; ++i) {
    const KeyFace face = DescribeKey(KeyAt(keys, i));
    if (face.mouse != MouseButton::kNone || face.symbol != nullptr) return false;
    // Longer names shrink to their mini, so ESC would show as E.
    chars += face.text.size() == 1 ? face.text[0] : face.mini;
  }
  const bool font = HasLegendFont();
  for (float cap : {7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f}) {
    Legend bottom, up;
    if (font) {
      bottom.coverage = TextCoverage(chars.substr(1, 3), cap);
      up.coverage = TextCoverage(chars.substr(0, 1), cap + 1);
    } else {
      bottom.bitmap = TextBitmap(chars.substr(1, 3), false);
      up.bitmap = TextBitmap(chars.substr(0, 1), false);
    }
    // The 12 is 4 rows of margin in each cap, a gap of 2 and 2 rows to spare: legends of 8 and 7
    // rows need 27 and use 25.
    const bool fits = !bottom.empty() && !up.empty() && static_cast<float>(bottom.width()) < w &&
                      static_cast<float>(up.height() + bottom.height() + 12) <= h;
    if (fits) {
      const float top_key_h = static_cast<float>(up.height() + 4);
      const float bottom_key_h = static_cast<float>(bottom.height() + 4);
      const float top = (h - (top_key_h + 2 + bottom_key_h)) / 2;
      const float top_cy = top + top_key_h / 2;
      FillKeyCap(canvas, RoundedRect(w / 2, top_cy, static_cast<float>(up.width()) / 2 + 1.8f, top_key_h / 2, 2.0f),
                 top, top + top_key_h);
      const float bottom_cy = top + top_key_h + 2 + bottom_key_h / 2;
      FillKeyCap(canvas, RoundedRect(w / 2, bottom_cy, w / 2 - 1.2f, bottom_key_h / 2, 2.0f),
                 bottom_cy - bottom_key_h / 2, bottom_cy + bottom_key_h / 2);
      DrawLegendRow(canvas, {up}, w / 2, top_cy);
      DrawLegendRow(canvas, {bottom}, w / 2, bottom_cy);
      return true;
    }
    if (!font) break;
  }
  return false;
}

// Index of the arrow symbol (up, down, left, right), by identity; -1 for none.
int ArrowDirection(const KeyFace& face) {
  if (face.symbol == &SymbolArrowUp()) return 0;
  if (face.symbol == &SymbolArrowDown()) return 1;
  if (face.symbol == &SymbolArrowLeft()) return 2;
  if (face.symbol == &SymbolArrowRight()) return 3;
  return -1;
}

// Distance to a triangle whose tip lies half ahead of the centre and whose base lies 0.8 * half
// behind it. direction must be 0 to 3, in the order ArrowDirection returns, as it indexes kDirs.
Sdf Arrowhead(float cx, float cy, float half, int direction) {
  constexpr float kDirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  const float fx = kDirs[direction][0], fy = kDirs[direction][1];
  const float px = -fy, py = fx, back = 0.8f * half;
  const float tx = cx + fx * half, ty = cy + fy * half;
  const float b1x = cx - fx * back + px * half, b1y = cy - fy * back + py * half;
  const float b2x = cx - fx * back - px * half, b2y = cy - fy * back - py * half;
  const float orient = (b1x - tx) * (b2y - ty) - (b1y - ty) * (b2x - tx);
  // The sign follows the turning direction of the corners, so every edge is negative inside; max
  // then keeps only points inside all three.
  const float sign = orient > 0 ? -1.0f : 1.0f;
  auto edge = [sign](float ax, float ay, float bx, float by, float x, float y) {
    const float ex = bx - ax, ey = by - ay;
    return sign * (ex * (y - ay) - ey * (x - ax)) / std::hypot(ex, ey);
  };
  return [=](float x, float y) {
    return std::max({edge(tx, ty, b1x, b1y, x, y), edge(b1x, b1y, b2x, b2y, x, y), edge(b2x, b2y, tx, ty, x, y)});
  };
}

void DrawMiniKey(Canvas& canvas, float x0, float y0, float w, float h, const KeyFace& face) {
  const float cx = x0 + w / 2, cy = y0 + h / 2;
  FillKeyCap(canvas, RoundedRect(cx, cy, w / 2 - 1, h / 2 - 1, 1.2f), y0, y0 + h);
  const int direction = ArrowDirection(face);
  if (direction >= 0) {
    // The lower limit keeps tip and base apart on very small cells, where the edge lengths that
    // Arrowhead divides by would otherwise reach zero.
    const float half = std::max(std::min(w, h) / 2 - 1.4f, 1.5f);
    canvas.Fill(Arrowhead(cx, cy, half, direction), AmberGradient(cy - half, cy + half));
    return;
  }
  DrawBitmap(canvas, TextBitmap(std::string(1, face.mini), true), cx, cy, 1,
             AmberGradient(0, static_cast<float>(canvas.height())), false, nullptr);
}

// Four separate caps on a grid three cells wide and two high. A 32 x 32 canvas gives cells of 10 x
// 12, x0 = 1 and y0 = 3, with the lower row starting at 16.
void DrawCross(Canvas& canvas, const std::vector<std::string>& keys) {
  const float w = static_cast<float>(canvas.width()), h = static_cast<float>(canvas.height());
  const float cell_w = std::floor(w / 3);
  const float cell_h = std::min(std::floor((h - 2) / 2), cell_w + 2);
  const float x0 = (w - 3 * cell_w) / 2;
  const float y0 = std::floor((h - (2 * cell_h + 1)) / 2);
  const float corners[4][2] = {{x0 + cell_w, y0},
                               {x0, y0 + cell_h + 1},
                               {x0 + cell_w, y0 + cell_h + 1},
                               {x0 + 2 * cell_w, y0 + cell_h + 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    DrawMiniKey(canvas, corners[i][0], corners[i][1], cell_w, cell_h, DescribeKey(KeyAt(keys, i)));
  }
}

// An empty result means the key can't be set as a single character, because it is a mouse button
// or symbol or has no visible glyph.
Legend GroupLegend(const KeyFace& face, float cap) {
  Legend l;
  if (face.mouse != MouseButton::kNone || face.symbol != nullptr) return l;
  const std::string s = face.text.size() == 1 ? face.text : std::string(1, face.mini);
  if (HasLegendFont()) {
    l.coverage = TextCoverage(s, cap);
  } else {
    l.bitmap = TextBitmap(s, false);
  }
  return l;
}

// Returns the legends at the largest size that fits accepts, or an empty vector. An empty legend
// ends the search for the whole group at once, and without the outline font only one size is
// tried.
std::vector<Legend> FitGroup(const std::vector<std::string>& keys, std::size_t count, float max_cap,
                             const std::function<bool(const std::vector<Legend>&)>& fits) {
  const bool font = HasLegendFont();
  for (float cap = max_cap; cap >= 5.0f; cap -= 0.5f) {
    std::vector<Legend> legends;
    for (std::size_t i = 0; i < count; ++i) {
      legends.push_back(GroupLegend(DescribeKey(KeyAt(keys, i)), cap));
      if (legends.back().empty()) return {};
    }
    if (fits(legends)) return legends;
    if (!font) break;
  }
  return {};
}

// Two characters and a slash on one cap. Two legends 7 wide and 9 high get a slash of 3, a row of
// 19 and a cap 23 wide, while the fit test asks for 25.
bool CompactPair(Canvas& canvas, const std::vector<std::string>& keys) {
  const int wi = canvas.width(), hi = canvas.height();
  const std::vector<Legend> l = FitGroup(keys, 2, 10.0f, [wi, hi](const std::vector<Legend>& g) {
    return g[0].width() + std::max(3, g[0].height() / 3) + g[1].width() + 8 <= wi &&
           std::max(g[0].height(), g[1].height()) + 6 <= hi;
  });
  if (l.empty()) return false;
  const int row_h = std::max(l[0].height(), l[1].height());
  const int slash_w = std::max(3, row_h / 3);
  const int total = l[0].width() + l[1].width() + slash_w + 2;
  const float cx = static_cast<float>(wi) / 2, cy = static_cast<float>(hi) / 2;
  const float half_h = static_cast<float>(row_h) / 2 + 2;
  FillKeyCap(canvas, RoundedRect(cx, cy, static_cast<float>(total) / 2 + 2, half_h, 2.5f), cy - half_h, cy + half_h);
  const float left = Nearest(cx - static_cast<float>(total) / 2);
  const float top = Nearest(cy - static_cast<float>(row_h) / 2);
  const float bottom = top + static_cast<float>(row_h);
  const ColorFn colour = AmberGradient(top, bottom);
  DrawLegendAt(canvas, l[0], left, bottom, colour);
  DrawLegendAt(canvas, l[1], left + static_cast<float>(l[0].width() + slash_w + 2), bottom, colour);
  const float half_slash = static_cast<float>(slash_w) / 2;
  const float sx = left + static_cast<float>(l[0].width()) + 1 + half_slash;
  canvas.Fill(Segment(sx + half_slash - 0.5f, top + 0.5f, sx - half_slash + 0.5f, bottom - 0.5f, 0.55f), kAmberDeep);
  return true;
}

// Draws each key on its own half-width canvas, because DrawKey and DrawMouse size themselves by
// the canvas they get, and then blends both into place.
void DrawPair(Canvas& canvas, const std::vector<std::string>& keys) {
  const int half = canvas.width() / 2;
  for (std::size_t i = 0; i < 2; ++i) {
    Canvas part(half, canvas.height());
    const KeyFace face = DescribeKey(KeyAt(keys, i));
    if (face.mouse != MouseButton::kNone) {
      DrawMouse(part, face.mouse, false);
    } else {
      DrawKey(part, face);
    }
    const std::vector<std::uint8_t> bytes = part.ToRgba8();
    // The right half is aligned to the right edge: at width 33 each half is 16 wide and column 16
    // stays empty.
    const int ox = i == 0 ? 0 : canvas.width() - half;
    for (int y = 0; y < part.height(); ++y) {
      for (int x = 0; x < half; ++x) {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * half + x) * 4];
        canvas.Blend(ox + x, y, Rgb{float(p[0]), float(p[1]), float(p[2])}, static_cast<float>(p[3]) / 255.0f);
      }
    }
  }
}

}  // namespace

// Reduces a bind string to one key name: the first entry before a comma, then the part after its
// last plus sign. "Ctrl+F5, Mouse4" gives "F5"; a blank first entry gives an empty string.
std::string PrimaryKeyName(std::string_view bind_value) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto trim = [kSpace](std::string_view s) {
    const std::size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::string_view{};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
  };
  std::string_view text = trim(bind_value.substr(0, bind_value.find(',')));
  if (text.empty()) return {};
  const std::size_t plus = text.rfind('+');
  // A plus sign at the very end is not taken as a separator, so a bind of "+" stays "+".
  if (plus != std::string_view::npos && plus + 1 != text.size()) text = trim(text.substr(plus + 1));
  return std::string(text);
}

std::vector<std::uint8_t> DrawPcGlyph(const PcPrompt& prompt, int width, int height) {
  Canvas canvas(width, height);
  switch (prompt.layout) {
    case PcPrompt::Layout::kSingle: {
      const KeyFace face = DescribeKey(KeyAt(prompt.keys, 0));
      if (face.mouse != MouseButton::kNone) {
        DrawMouse(canvas, face.mouse, false);
      } else {
        DrawKey(canvas, face);
      }
      break;
    }
    case PcPrompt::Layout::kMouseLook: DrawMouse(canvas, MouseButton::kNone, true); break;
    case PcPrompt::Layout::kCross:
      // A compact form that returns false has drawn nothing, so the other form starts on an empty
      // canvas.
      if (!CompactCross(canvas, prompt.keys)) DrawCross(canvas, prompt.keys);
      break;
    case PcPrompt::Layout::kPair:
      if (!CompactPair(canvas, prompt.keys)) DrawPair(canvas, prompt.keys);
      break;
    default: break;
  }
  return canvas.ToRgba8();
}

}  // namespace tolva::prompts
