/*
 * Draws three lines of shadowed text near the lower left of the 16:9 game area, on ImGui's
 * foreground list: a headline, the run's label and its status. OnDraw asks debug_script for all
 * three on each draw, so the headline changes once the run is no longer active, and it places them
 * by LayoutPilotNotice.
 */
#include "debug/pilot_notice.h"

#include <algorithm>
#include <string>

#include "debug/debug_script.h"
#include "graphics/game_area.h"

namespace tolva {
namespace {

void DrawShadowed(ImDrawList* list, ImFont* font, float size, ImVec2 at, ImU32 colour, const std::string& text) {
  list->AddText(font, size, ImVec2(at.x + 1.5f, at.y + 1.5f), IM_COL32(0, 0, 0, 200), text.c_str());
  list->AddText(font, size, at, colour, text.c_str());
}

}  // namespace

PilotNoticeLayout LayoutPilotNotice(float width, float height) {
  const GameArea area = GameAreaOf(ImVec2(width, height));
  const float scale = area.unit;
  // The area is centred, so its lower edge lies at (height + area height) / 2: a 1600x1200 display
  // holds a 1600x900 area that ends at 1050, not 1200.
  return {.scale = scale, .x = area.min.x + 18.0f * scale, .base = (height + area.size.y) / 2.0f - 18.0f * scale};
}

PilotNotice::PilotNotice(rex::ui::ImGuiDrawer* drawer, ImFont* title_font, ImFont* body_font, PilotNotice** owner)
    : ImGuiDialog(drawer), title_font_(title_font), body_font_(body_font), owner_(owner) {}

void PilotNotice::OnClose() {
  if (owner_) *owner_ = nullptr;
}

void PilotNotice::OnDraw(ImGuiIO& io) {
  ImFont* title = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body = body_font_ ? body_font_ : ImGui::GetFont();
  std::string status = debug_script::StatusLine();
  const char* headline = debug_script::Active() ? "VASTREL PILOT \u00B7 AUTOMATED TEST \u00B7 PLEASE DON'T CLOSE"
                                                : "VASTREL PILOT \u00B7 SCRIPT ENDED";
  PilotNoticeLayout layout = LayoutPilotNotice(io.DisplaySize.x, io.DisplaySize.y);
  float d = layout.scale;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  // Offsets count upwards from the base line and grow with the scale, as the font sizes do.
  DrawShadowed(list, title, 12 * d, ImVec2(layout.x, layout.base - 40 * d), IM_COL32(255, 196, 64, 230), headline);
  DrawShadowed(list, body, 11 * d, ImVec2(layout.x, layout.base - 25 * d), IM_COL32(255, 255, 255, 220),
               debug_script::Label());
  DrawShadowed(list, body, 11 * d, ImVec2(layout.x, layout.base - 12 * d), IM_COL32(255, 255, 255, 220), status);
}

}  // namespace tolva
