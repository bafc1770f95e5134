#pragma once
// The automated-run notice: while a debug script drives the game, a small
// note in the bottom-left corner of the game picture says so, with the run's
// label and status; after the script it says that the script has ended.
#include <imgui.h>

#include "rex/ui/imgui_dialog.h"

namespace tolva {

// Where the notice sits for a display size: the scale of the largest 16:9
// area centred in the display, the left margin and the base line.
struct PilotNoticeLayout {
  float scale = 0;
  float x = 0;
  float base = 0;
};
PilotNoticeLayout LayoutPilotNotice(float width, float height);

class PilotNotice final : public rex::ui::ImGuiDialog {
 public:
  // Null fonts draw with ImGui's current font; `owner` is cleared on close.
  PilotNotice(rex::ui::ImGuiDrawer* drawer, ImFont* title_font, ImFont* body_font, PilotNotice** owner);

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

 private:
  ImFont* title_font_;
  ImFont* body_font_;
  PilotNotice** owner_;
};

}  // namespace tolva
