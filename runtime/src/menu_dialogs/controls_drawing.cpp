// The controls menu's drawing: the frame (backdrop, panel, title, tabs), the
// two assignment pages, the settings page and the hints bar. Every length is
// a multiple of the layout unit, so the menu scales with the game picture.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "menu_dialogs/controls_menu.h"
#include "menu_dialogs/controls_rows.h"
#include "menu_dialogs/dialog_shared.h"
#include "rex/cvar.h"
#include "script/script.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva {
namespace {

namespace ui = kitobj028;
using controls::PadRow;
using rex::input::PadControl;

// Lowest share of its normal size that text may shrink to before ui::Fit has to deal with what
// still does not fit. Text of 13 units stops at 7.8.
constexpr float kSmallestText = 0.6f;

// IM_COL32 takes red, green, blue, alpha, whereas the plain hex colours in DrawFrame are packed
// the other way round, alpha first and red last. 0xFF1CB8FF there is this same 255, 184, 28, so a
// change of accent has to be made in both places.
const ImU32 kAccent = IM_COL32(255, 184, 28, 255);
const ImU32 kMainText = IM_COL32(236, 230, 218, 255);
const ImU32 kDim = IM_COL32(109, 105, 96, 255);
const ImU32 kTabText = IM_COL32(162, 156, 144, 255);
// Dark, because it is drawn on the accent fill of the chosen scheme's tab.
const ImU32 kActiveTabText = IM_COL32(20, 22, 25, 255);
const ImU32 kRowFill = IM_COL32(22, 24, 27, 255);
const ImU32 kFocusFill = IM_COL32(34, 31, 25, 255);
const ImU32 kSlotFill = IM_COL32(29, 32, 36, 255);
const ImU32 kSlotLine = IM_COL32(54, 59, 66, 255);
const ImU32 kTrack = IM_COL32(44, 48, 54, 255);
const ImU32 kPadKeyCap = IM_COL32(58, 63, 70, 255);
const ImU32 kLeader = IM_COL32(120, 116, 106, 200);

// The menu's fonts may be null; ImGui's current font then stands in, so the helpers below can use
// their font without checking it.
ImFont* Or(ImFont* font) { return font ? font : ImGui::GetFont(); }

// FLT_MAX and 0 turn off the width limit and wrapping, so the result is the width of the text
// unwrapped at this pixel size.
float TextWidth(ImFont* font, float size, const std::string& text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
}

// Draws one left-aligned line within `width`, first by shrinking and then through ui::Fit. Text of
// size 13 that measures 200 in a room of 100 would need 6.5; the floor raises that to 7.8, where
// it still measures about 120, so ui::Fit has to handle the remainder.
void DrawFitted(ImDrawList* draw_list, ImFont* font, float size, ImVec2 pos, ImU32 color, const std::string& text,
                float width) {
  const float measured = TextWidth(font, size, text);
  float fitted = size;
  // The second test keeps an unmeasurable text from dividing by zero when the width is negative. A
  // width of 0 gives size 0, which the floor lifts again.
  if (measured > width && measured > 0) fitted = std::max(size * width / measured, size * kSmallestText);
  const std::string shown = ui::Fit(font, fitted, text, width);
  // Half the lost height is added to y, so shrunk text stays centred on the line its full size
  // would fill.
  draw_list->AddText(font, fitted, ImVec2(pos.x, pos.y + (size - fitted) / 2), color, shown.c_str());
}

// Returns the width it used: the label at 55% of the height plus 12 units of padding, but at least
// min_width. DrawHints works out the same width in advance because it lays out from the right, so
// the two formulas must change together.
float DrawKeyCap(ImDrawList* draw_list, ImFont* font, ImVec2 at, float height, float min_width,
                 const std::string& label, ImU32 fill, ImU32 line, ImU32 text_color, float unit) {
  const float s = 0.55f * height;
  const float w = std::max(TextWidth(font, s, label) + 12 * unit, min_width);
  const ImVec2 max(at.x + w, at.y + height);
  draw_list->AddRectFilled(at, max, fill, 3 * unit);
  draw_list->AddRect(at, max, line, 3 * unit, 0, unit);
  ui::AddTextCentered(draw_list, font, s, ImVec2(at.x + w / 2, at.y + height / 2), text_color, label.c_str());
  return w;
}

// Gives the spot on the controller picture where a row's leader line ends. Rows for a whole stick
// or the d-pad are settled by type; the control field is looked at only for kControl rows, which
// leave the first switch through its break.
ui::PadPoint PointOf(const PadRow& row) {
  switch (row.type) {
    case PadRow::kLeftStick: return ui::kLeftStick;
    case PadRow::kRightStick: return ui::kRightStick;
    case PadRow::kDpad: return ui::kDpad;
    case PadRow::kControl: break;
  }
  switch (row.control) {
    case PadControl::kA: return ui::kA;
    case PadControl::kB: return ui::kB;
    case PadControl::kX: return ui::kX;
    case PadControl::kY: return ui::kY;
    case PadControl::kLeftShoulder: return ui::kLeftShoulder;
    case PadControl::kRightShoulder: return ui::kRightShoulder;
    case PadControl::kLeftTrigger: return ui::kLeftTrigger;
    case PadControl::kRightTrigger: return ui::kRightTrigger;
    // Pressing a stick points at the same spot as moving it.
    case PadControl::kLeftThumb: return ui::kLeftStick;
    case PadControl::kRightThumb: return ui::kRightStick;
    case PadControl::kBack: return ui::kBack;
    // Catches the start button and also any control not listed, so a new control needs its own
    // case or its line will lead to Start.
    default: return ui::kStart;
  }
}

std::string RowLabel(const controls::KeyRow& row, const controls::ControlsMenuTexts& t, const menu::GameControlsTexts& game) {
  using controls::LabelSource;
  switch (row.source) {
    case LabelSource::kForward: return t.forward;
    case LabelSource::kBackward: return t.backward;
    case LabelSource::kLeft: return t.left;
    case LabelSource::kRight: return t.right;
    case LabelSource::kHustleRun: return t.hustle_run;
    case LabelSource::kWeapon: {
      char buffer[48];
      // The translated text is itself the format string, so each language must have exactly one
      // conversion that matches the type of row.weapon. Results longer than 47 bytes are cut,
      // still with a closing null.
      std::snprintf(buffer, sizeof buffer, t.weapon, row.weapon);
      return buffer;
    }
    case LabelSource::kGame: break;
  }
  // The game's text carries two parts and only the first one names the action.
  return controls::SplitDescription(controls::TextOf(game, row.game_key)).first;
}

}  // namespace

// Draws one whole frame of the menu. It sets unit_ before calling the page and hint methods, which
// all read it, so the scale follows a window resize within the same frame.
void ControlsMenu::DrawFrame(const ImGuiIO& io) {
  // Runs from 0 to 1 during the first kFadeSeconds after opening, then stays at 1. It is applied
  // to the backdrop alone; the panel is drawn at full strength from the start.
  const float fade = static_cast<float>(std::min(
      1.0, std::chrono::duration<double>(menu::DialogNow() - opened_).count() / kFadeSeconds));
  const ImVec2 display = io.DisplaySize;
  // Largest 16:9 area that fits the display. On 2560x1080 the height is min(1440, 1080) = 1080 and
  // the width 1920, which leaves 320 pixels on either side and makes a unit 1.5 pixels.
  const float game_height = std::min(display.x * 9 / 16, display.y);
  const float game_width = game_height * 16 / 9;
  const ImVec2 game_min((display.x - game_width) / 2, (display.y - game_height) / 2);
  const float u = game_height / 720;
  unit_ = u;
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const controls::ControlsMenuTexts t = controls::LocalizedTexts(language_);
  // In units the game picture is 1280 by 720, so this panel leaves margins of 100 at the sides and
  // 50 above and below.
  const ImVec2 panel_size(1080 * u, 620 * u);
  const ImVec2 pmin(game_min.x + (game_width - panel_size.x) / 2, game_min.y + (game_height - panel_size.y) / 2);
  const ImVec2 pmax(pmin.x + panel_size.x, pmin.y + panel_size.y);
  const float left = pmin.x + 28 * u;
  const float right = pmax.x - 28 * u;
  const float tab_y = pmin.y + 74 * u;
  const float content_top = tab_y + 38 * u;
  // The 28-unit margins on both sides come off, leaving 1024 units. The pages divide up this
  // width.
  const float content_width = panel_size.x - 56 * u;

  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // Covers the whole display, including any bars beside the 16:9 picture.
  dl->AddRectFilled(ImVec2(0, 0), display, IM_COL32(0, 0, 0, static_cast<int>(fade * 150)));
  ui::DrawCutPanel(dl, pmin, pmax, 14 * u, 0xF0191614, 0xFF423B36, u);

  std::string category = kind_ == kController ? game_texts_.controller_title : t.keyboard_title;
  // The title comes from the game's texts and can still be empty; the heading then falls back to a
  // fixed word.
  if (category.empty()) category = "CONTROLLER";
  category += " \u00B7 ";
  const ImVec2 title_at(left, pmin.y + 20 * u);
  // Drawing and measuring use the same font object, otherwise the second half of the title and the
  // help text would not line up with the end of the first.
  ImFont* heading = rex::ui::FontForSize(title, 26 * u);
  dl->AddText(heading, 26 * u, title_at, 0xFFDAE6EC, category.c_str());
  const float w1 = TextWidth(heading, 26 * u, category);
  dl->AddText(heading, 26 * u, ImVec2(left + w1, title_at.y), 0xFF1CB8FF, t.controls);
  const float w2 = TextWidth(heading, 26 * u, t.controls);
  const float help_x = left + w1 + w2 + 18 * u;
  // The help text gets what the title leaves free on the line. With a long translated title that
  // can be less than nothing, so it is held at 0.
  DrawFitted(dl, body, 13 * u, ImVec2(help_x, pmin.y + 30 * u), 0xFF909CA2,
             kind_ == kKeyboardMouse ? t.keyboard_help : t.controller_help, std::max(0.0f, right - help_x));
  dl->AddLine(ImVec2(left, pmin.y + 62 * u), ImVec2(right, pmin.y + 62 * u), 0xC81CB8FF, 1.25f * u);

  float x = left;
  const char* names[] = {t.assignment, t.settings};
  for (int i = 0; i < 2; ++i) {
    const float w = TextWidth(title, 15 * u, names[i]);
    dl->AddText(title, 15 * u, ImVec2(x, tab_y), i == tab_ ? 0xFF1CB8FF : 0xFF909CA2, names[i]);
    if (i == tab_) dl->AddLine(ImVec2(x, tab_y + 22 * u), ImVec2(x + w, tab_y + 22 * u), 0xFF1CB8FF, 2 * u);
    x += w + 26 * u;
  }
  dl->AddLine(ImVec2(left, tab_y + 24 * u), ImVec2(right, tab_y + 24 * u), 0xFF423B36, u);

  if (tab_ == 1) {
    // The keyboard and settings pages space their rows by fixed units and ignore the last
    // argument, hence the 0.
    DrawSettings(dl, left, content_top, content_width, 0);
  } else if (kind_ == kKeyboardMouse) {
    DrawKeyboardAssignment(dl, left, content_top, content_width, 0);
    dl->AddText(body, 12 * u, ImVec2(left, pmax.y - 34 * u), 0xFF60696D, t.fixed);
  } else {
    // This page does use its height, since it centres the controller picture in it. The content
    // starts 112 units down the panel and 50 are kept at the bottom, so it gets 620 - 112 - 50 =
    // 458 units.
    DrawControllerAssignment(dl, left, content_top, content_width, pmax.y - 50 * u - content_top);
  }
  // A settings file that cannot be written: the change holds only until the game closes.
  if (menu::LastSettingsWriteFailed()) {
    // Sits 20 units above the hints line, so the warning and the hints can show together.
    DrawFitted(dl, body, 12 * u, ImVec2(left, pmax.y - 54 * u), ui::ErrorText(255),
               menu::SettingsNotSavedText(language_), content_width);
  }
  // The hints stop near 300 units from the left edge because the keyboard page writes its
  // fixed-keys note on the same line.
  DrawHints(dl, left + 300 * u, right, pmax.y - 34 * u);
}

// Lists the key rows in two columns. `i` runs through kKeyRows as a whole and is compared with
// row_ directly, so the order of that table is also the order of the focus, and kSecondColumn
// marks where the right column begins.
void ControlsMenu::DrawKeyboardAssignment(ImDrawList* dl, float left, float top, float width, float) {
  const float u = unit_;
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const controls::ControlsMenuTexts t = controls::LocalizedTexts(language_);
  const float gap = 18 * u;
  const float column_width = (width - gap) / 2;
  const float row_height = 27 * u;
  const float slot_width = 92 * u;
  const char* groups[] = {t.movement, t.weapons, t.combat, t.actions};
  for (int column = 0; column < 2; ++column) {
    const float x = column == 0 ? left : left + column_width + gap;
    float y = top;
    // No row has group -1, so each column opens with a heading.
    int group = -1;
    const int first = column == 0 ? 0 : controls::kSecondColumn;
    const int last = column == 0 ? controls::kSecondColumn : controls::kKeyRowCount;
    for (int i = first; i < last; ++i) {
      const controls::KeyRow& row = controls::kKeyRows[i];
      // A heading is drawn when the group changes from one row to the next. Rows of one group must
      // therefore stand together in the table, and the group number must stay within the four
      // names above.
      if (row.group != group) {
        group = row.group;
        dl->AddText(title, 12 * u, ImVec2(x + 4 * u, y + 4 * u), kAccent, groups[group]);
        y += 22 * u;
      }
      const bool focused = i == row_;
      const ImVec2 box_min(x, y), box_max(x + column_width, y + row_height - 3 * u);
      dl->AddRectFilled(box_min, box_max, focused ? kFocusFill : kRowFill);
      if (focused) dl->AddRect(box_min, box_max, kAccent, 0, 0, u);
      // The label gets what the two slots leave: of a column of 503 units, 184 go to slots and 30
      // to spacing, so 289 remain.
      DrawFitted(dl, body, 13 * u, ImVec2(x + 10 * u, y + 5 * u), kMainText, RowLabel(row, t, game_texts_),
                 column_width - 2 * slot_width - 30 * u);
      // Read anew on each frame, so a binding just changed shows at once without the menu keeping
      // a copy.
      const std::array<std::string, 2> slots = controls::BindSlots(rex::cvar::GetFlagByName(row.cvar));
      const float slots_left = x + column_width - 2 * slot_width - 14 * u;
      // While a key is awaited, one box takes the place of both slots. Its right edge is 8 units
      // from the column's, the same as that of the second slot: 198 units back, then 92 + 6 + 92
      // forward.
      if (focused && waiting_) {
        const ImVec2 wmin(slots_left, y + 3 * u), wmax(x + column_width - 8 * u, y + row_height - 6 * u);
        dl->AddRect(wmin, wmax, kAccent, 0, 0, u);
        DrawFitted(dl, body, 12 * u, ImVec2(wmin.x + 6 * u, wmin.y + 3 * u), kAccent, t.wait_key,
                   wmax.x - wmin.x - 12 * u);
      } else {
        for (int s = 0; s < 2; ++s) {
          const ImVec2 smin(slots_left + s * (slot_width + 6 * u), y + 3 * u);
          const ImVec2 smax(smin.x + slot_width, y + row_height - 6 * u);
          const bool focused_slot = focused && s == slot_;
          dl->AddRectFilled(smin, smax, kSlotFill);
          dl->AddRect(smin, smax, focused_slot ? kAccent : kSlotLine, 0, 0, u);
          const std::string label = controls::KeyLabel(slots[s], t);
          float size = 12 * u;
          const float room = slot_width - 10 * u;
          const float measured = TextWidth(body, size, label);
          // The same shrink rule as in DrawFitted. It is repeated here because the label is
          // centred, and that needs the width of the text as finally shown.
          if (measured > room) size = std::max(12 * u * room / measured, kSmallestText * 12 * u);
          const std::string shown = ui::Fit(body, size, label, room);
          const float shown_width = TextWidth(body, size, shown);
          // Emptiness is tested first, so an empty slot keeps its dim label even when focused;
          // only its border takes the accent colour.
          const ImU32 color = slots[s].empty() ? kDim : focused_slot ? kAccent : kMainText;
          dl->AddText(body, size,
                      ImVec2(smin.x + (slot_width - shown_width) / 2, smin.y + (smax.y - smin.y - size) / 2), color,
                      shown.c_str());
        }
      }
      y += row_height;
    }
  }
}

// One loop draws both settings lists. Keyboard rows read their value from a cvar and controller
// rows from the player's profile; after that, both end up as either a number for a slider or a
// text between two arrows.
void ControlsMenu::DrawSettings(ImDrawList* dl, float left, float top, float width, float) {
  const float u = unit_;
  ImFont* body = Or(body_font_);
  const controls::ControlsMenuTexts t = controls::LocalizedTexts(language_);
  const bool keyboard = kind_ == kKeyboardMouse;
  const auto& rows = keyboard ? controls::KeyboardSettings() : controls::ControllerSettings();
  const float row_height = 38 * u;
  const float control_width = 330 * u;
  const float cx = left + width - control_width - 14 * u;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const controls::SettingRow& row = rows[i];
    // Rows are placed by index, 42 units apart with boxes 38 high. Skipping a control with
    // `continue` therefore cannot shift the rows below it.
    const float y = top + 42 * u * i;
    const bool focused = i == row_;
    const ImVec2 bmin(left, y), bmax(left + width, y + row_height);
    dl->AddRectFilled(bmin, bmax, focused ? kFocusFill : kRowFill);
    if (focused) dl->AddRect(bmin, bmax, kAccent, 0, 0, u);
    const std::string label =
        keyboard ? controls::KeyboardSettingLabel(t, i) : controls::SettingLabel(game_texts_, row.psid);
    DrawFitted(dl, body, 14 * u, ImVec2(left + 14 * u, y + 11 * u), kMainText, label,
               width - control_width - 40 * u);
    float number = 0;
    std::string value;
    if (keyboard) {
      const std::string text = rex::cvar::GetFlagByName(row.cvar);
      const bool on = text == "true";
      if (row.slider) {
        number = controls::CvarFloat(row.cvar);
      } else if (std::string(row.cvar) == "mnk_invert_y") {
        value = on ? t.yes : t.no;
      } else if (std::string(row.cvar) == "mnk_zoom_hold") {
        value = on ? t.hold : t.press;
      } else {
        // Here true reads as press and false as hold, the reverse of mnk_zoom_hold above. Any
        // further on/off row lands in this branch unless it gets one of its own.
        value = on ? t.press : t.hold;
      }
    } else {
      std::uint32_t stored = 0;
      // A setting the profile cannot supply still shows its label, but with a note in place of the
      // control, so no made-up value appears.
      if (!script::ReadProfileSetting(controls::kProfileUser, row.psid, stored)) {
        DrawFitted(dl, body, 13 * u, ImVec2(cx, y + 11 * u), kDim, t.unavailable, control_width);
        continue;
      }
      if (row.slider) {
        // The profile hands over 32 raw bits. For a slider they are a float, so 0x3F800000 means
        // 1.0; a numeric conversion would give a huge number instead.
        number = std::bit_cast<float>(stored);
      } else {
        value = controls::SettingValueName(game_texts_, row, stored);
      }
    }
    const float cy = y + row_height / 2;
    if (row.slider) {
      // A stored value outside the row's range leaves the knob at the end of the track, while the
      // number beside it shows the real value. With a range of 0 to 2, a value of 3 puts the knob
      // at 1.0. The row's min and max must differ.
      const float fraction = std::clamp((number - row.min) / (row.max - row.min), 0.0f, 1.0f);
      // The last 60 of the 330 units are kept for the number, which is aligned to the right edge.
      const float track = control_width - 60 * u;
      const float knob = cx + fraction * track;
      dl->AddRectFilled(ImVec2(cx, cy - 3 * u), ImVec2(cx + track, cy + 3 * u), kTrack);
      if (knob > cx) dl->AddRectFilled(ImVec2(cx, cy - 3 * u), ImVec2(knob, cy + 3 * u), kAccent);
      dl->AddRectFilled(ImVec2(knob - 2 * u, cy - 8 * u), ImVec2(knob + 2 * u, cy + 8 * u), kMainText);
      std::string shown = controls::FormatFloat(number);
      // Zero or less is shown as the word for off, for this one setting only.
      if (keyboard && std::string(row.cvar) == "mnk_mouse_acceleration" && number <= 0) shown = t.off;
      dl->AddText(body, 13 * u, ImVec2(cx + control_width - TextWidth(body, 13 * u, shown), y + 11 * u), kMainText,
                  shown.c_str());
    } else {
      const ImU32 arrows = focused ? kAccent : kDim;
      ui::DrawArrow(dl, ImVec2(cx + 6 * u, cy), 9 * u, true, arrows);
      ui::DrawArrow(dl, ImVec2(cx + control_width - 6 * u, cy), 9 * u, false, arrows);
      const std::string shown = ui::Fit(body, 14 * u, value, control_width - 40 * u);
      dl->AddText(body, 14 * u, ImVec2(cx + (control_width - TextWidth(body, 14 * u, shown)) / 2, y + 10 * u),
                  kMainText, shown.c_str());
    }
  }
}

// Puts the scheme tabs on top, the controller picture in the middle and a column of rows on either
// side, each row joined to its control by a line. Only scheme 2 shows a focused row; the others
// are drawn without one.
void ControlsMenu::DrawControllerAssignment(ImDrawList* dl, float left, float top, float width, float height) {
  const float u = unit_;
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const controls::ControlsMenuTexts t = controls::LocalizedTexts(language_);
  const rex::input::DeviceInfo* pad = ShownController();
  // Without a controller the generic look is used, so the page can be drawn with none connected.
  const ui::PadLook look = pad ? ui::LookOf(*pad) : ui::kGeneric;

  const float lb = ui::DrawPadGlyph(dl, title, ImVec2(left + 17 * u, top + 14 * u), 22 * u, look,
                                    PadControl::kLeftShoulder, 255, u);
  // The first tab starts after the glyph's own width, which depends on the look, and each tab then
  // moves x on by the width of its name.
  float x = left + lb + 10 * u;
  for (int i = 0; i < 3; ++i) {
    const std::string name = controls::SchemeName(game_texts_, t, i);
    const bool active = i == scheme_;
    const ImVec2 tmin(x, top), tmax(x + TextWidth(title, 14 * u, name) + 28 * u, top + 28 * u);
    dl->AddRectFilled(tmin, tmax, active ? kAccent : kRowFill);
    dl->AddRect(tmin, tmax, active ? kAccent : kSlotLine, 0, 0, u);
    dl->AddText(title, 14 * u, ImVec2(x + 14 * u, top + 6 * u), active ? kActiveTabText : kTabText, name.c_str());
    x = tmax.x + 6 * u;
  }
  ui::DrawPadGlyph(dl, title, ImVec2(x + 17 * u, top + 14 * u), 22 * u, look, PadControl::kRightShoulder, 255, u);

  const float area_top = top + 46 * u;
  const float area_height = height - 46 * u;
  const ImVec2 center(left + width / 2, area_top + area_height / 2);
  ui::DrawControllerIcon(dl, center, 150 * u, look, 255);

  // Each column takes half the width less 170 units, 342 of 512, which keeps a strip of 340 in the
  // middle for the picture and the lines.
  const float column_width = width / 2 - 170 * u;
  // The table mixes left and right rows, so each side counts its own; the row number `i` is needed
  // unchanged for the focus.
  int index_in_column[2] = {0, 0};
  for (int i = 0; i < controls::kPadRowCount; ++i) {
    const PadRow& row = controls::kPadRows[i];
    const int column = row.right ? 1 : 0;
    const float cx = row.right ? left + width - column_width : left;
    const float y = area_top + 40 * u * index_in_column[column]++;
    const bool focused = i == row_ && scheme_ == 2;
    if (focused) {
      const ImVec2 fmin(cx - 4 * u, y - 3 * u), fmax(cx + column_width + 4 * u, y + 35 * u);
      dl->AddRectFilled(fmin, fmax, kFocusFill);
      dl->AddRect(fmin, fmax, kAccent, 0, 0, u);
    }
    const ImU32 lead = focused ? kAccent : kLeader;
    const ImVec2 start(row.right ? cx - 2 * u : cx + column_width + 2 * u, y + 15 * u);
    // A level stub of 14 units leads toward the picture before the line slants off, mirrored for
    // the right column.
    const ImVec2 bend(start.x + (row.right ? -14 * u : 14 * u), start.y);
    // Centre, size and look must be the same as in the DrawControllerIcon call, or the lines would
    // end beside the buttons.
    const ImVec2 end = ui::PadPointPosition(center, 150 * u, look, PointOf(row));
    dl->AddLine(start, bend, lead, u);
    dl->AddLine(bend, end, lead, u);
    dl->AddCircleFilled(end, 2.5f * u, lead, 10);
    // Glyphs stand on the side of each column that faces the picture, with the texts outside them.
    const float gx = row.right ? cx + 20 * u : cx + column_width - 20 * u;
    if (row.type == PadRow::kControl) {
      ui::DrawPadGlyph(dl, title, ImVec2(gx, y + 15 * u), 22 * u, look, row.control, 255, u);
    } else {
      const char* cap = row.type == PadRow::kLeftStick ? "L" : row.type == PadRow::kRightStick ? "R" : "+";
      // The cap is 28 wide and 22 high, so these offsets centre it on gx and y + 15, level with
      // the glyphs of the other rows.
      DrawKeyCap(dl, title, ImVec2(gx - 14 * u, y + 4 * u), 22 * u, 28 * u, cap, kPadKeyCap, kPadKeyCap, kMainText, u);
    }
    auto [main_line, second] = controls::PadRowDescription(game_texts_, row, scheme_, layout_);
    const bool waiting_here = focused && waiting_;
    // The prompt replaces the second line only for this frame, because the binding above holds a
    // copy of the pair.
    if (waiting_here) second = t.wait_button;
    const float room = column_width - 48 * u;
    // Right-column texts start at a fixed x. Left-column texts end beside the glyph, so their
    // start depends on their width, limited to the room so that a long text begins at the column's
    // edge and is then shrunk by DrawFitted.
    auto line_x = [&](const std::string& text, float size) {
      if (row.right) return cx + 44 * u;
      return left + column_width - 48 * u - std::min(TextWidth(body, size, text), room);
    };
    DrawFitted(dl, body, 13 * u, ImVec2(line_x(main_line, 13 * u), y + 2 * u), focused ? kAccent : kMainText,
               main_line, room);
    if (!second.empty()) {
      DrawFitted(dl, body, 11 * u, ImVec2(line_x(second, 11 * u), y + 18 * u), waiting_here ? kAccent : kDim,
                 second, room);
    }
  }
}

// Collects the hints in reading order and then draws them from the right edge leftwards, so each
// width has to be known before its item is drawn. Which hints appear depends on the menu kind, the
// tab, the scheme and the device last used.
void ControlsMenu::DrawHints(ImDrawList* dl, float left, float right, float y) {
  struct Hint {
    std::vector<PadControl> pad;
    std::string key;
    const char* text;
  };
  const float u = unit_;
  ImFont* title = Or(title_font_);
  ImFont* body = Or(body_font_);
  const controls::ControlsMenuTexts t = controls::LocalizedTexts(language_);
  const rex::input::DeviceInfo* pad = ShownController();
  const ui::PadLook look = pad ? ui::LookOf(*pad) : ui::kGeneric;
  // Button glyphs need both a controller and a last input that did not come from the keyboard;
  // otherwise key names are shown.
  const bool glyphs = pad && !last_input_.keyboard();
  const bool assignment = tab_ == 0;
  using P = PadControl;
  std::vector<Hint> hints;
  if (kind_ == kKeyboardMouse) {
    if (!glyphs) {
      if (assignment) hints.push_back({{}, "Enter", t.change});
      if (assignment) hints.push_back({{}, "Del", t.clear});
      hints.push_back({{}, "F1", t.defaults});
      hints.push_back({{}, "Tab", t.tab});
      hints.push_back({{}, "Esc", t.close});
    } else {
      if (assignment) hints.push_back({{P::kA}, {}, t.change});
      if (assignment) hints.push_back({{P::kX}, {}, t.clear});
      hints.push_back({{P::kY}, {}, t.defaults});
      hints.push_back({{P::kLeftTrigger, P::kRightTrigger}, {}, t.tab});
      hints.push_back({{P::kB}, {}, t.close});
    }
  } else if (!glyphs) {
    if (assignment) hints.push_back({{}, "Q E", t.scheme});
    // On the assignment tab, defaults and change are offered only in scheme 2, matching the focus
    // in DrawControllerAssignment. The settings tab offers defaults in any scheme.
    if (!assignment || scheme_ == 2) hints.push_back({{}, "F1", t.defaults});
    hints.push_back({{}, "Tab", t.tab});
    hints.push_back({{}, "Esc", t.close});
  } else {
    if (assignment) hints.push_back({{P::kLeftShoulder, P::kRightShoulder}, {}, t.scheme});
    if (assignment && scheme_ == 2) hints.push_back({{P::kA}, {}, t.change});
    if (!assignment || scheme_ == 2) hints.push_back({{P::kY}, {}, t.defaults});
    hints.push_back({{P::kLeftTrigger, P::kRightTrigger}, {}, t.tab});
    hints.push_back({{P::kB}, {}, t.close});
  }
  float x = right;
  const float middle = y + 8 * u;
  for (auto hint = hints.rbegin(); hint != hints.rend(); ++hint) {
    x -= TextWidth(body, 13 * u, hint->text);
    ui::AddTextMiddleLeft(dl, body, 13 * u, ImVec2(x, middle), kMainText, hint->text);
    x -= 6 * u;
    if (!hint->pad.empty()) {
      // Reversed as well, so a pair such as the two triggers still reads left before right.
      for (auto control = hint->pad.rbegin(); control != hint->pad.rend(); ++control) {
        // Relies on the face buttons coming first in PadControl, up to kY. They take a square of
        // 18 units; other controls get room for their name, at least 23.4.
        const bool face = *control <= P::kY;
        const float w = face ? 18 * u
                             : std::max(TextWidth(title, 0.52f * 18 * u, ui::ControlName(*control, look)) + 10 * u,
                                        1.3f * 18 * u);
        x -= w;
        ui::DrawPadGlyph(dl, title, ImVec2(x + w / 2, middle), 18 * u, look, *control, 255, u);
        x -= 4 * u;
      }
    } else {
      std::vector<std::string> words;
      std::size_t start = 0;
      // Splits the key text at blanks, so "Q E" becomes two caps. Repeated blanks give empty
      // words, which are dropped.
      while (start <= hint->key.size()) {
        const std::size_t space = hint->key.find(' ', start);
        std::string word = hint->key.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!word.empty()) words.push_back(word);
        if (space == std::string::npos) break;
        start = space + 1;
      }
      for (int w = static_cast<int>(words.size()) - 1; w >= 0; --w) {
        // The rightmost word is drawn first and has nothing after it. Each further word first puts
        // a slash between itself and the one to its right, taking 14 units.
        if (w != static_cast<int>(words.size()) - 1) {
          x -= 12 * u;
          ui::AddTextCentered(dl, title, 13 * u, ImVec2(x + 5 * u, middle), kDim, "/");
          x -= 2 * u;
        }
        // The same width DrawKeyCap computes for a height of 18 and a minimum of 26, so the cap
        // fills exactly the space set aside.
        const float cap = std::max(TextWidth(title, 0.55f * 18 * u, words[w]) + 12 * u, 26 * u);
        x -= cap;
        DrawKeyCap(dl, title, ImVec2(x, y - u), 18 * u, 26 * u, words[w], kSlotFill, kDim, kMainText, u);
      }
    }
    x -= 22 * u;
    // Tested after drawing, so the hint that crosses the limit is still shown and those earlier in
    // the list are dropped. Close, the last one added, is drawn first and stays.
    if (x < left) break;
  }
}

}  // namespace tolva
