#pragma once
// What the port's own menus over the game share: while open they hold the
// players' input (the assignment blocked), they sound on opening and closing,
// clear their owner's pointer when closed and fade in from their opening, on a
// clock the tests may set; and their panel, centred in the game area under a
// dimmed picture, with its title over an accent line.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include <imgui.h>

#include "graphics/game_area.h"
#include "input/player_assignment.h"
#include "online/coop_ui_kit.h"
#include "online/menu_input.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva::online {

template <typename Menu>
class MenuDialog : public rex::ui::ImGuiDialog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  void OnClose() override {
    online::PlayMenuSound(script::MenuSound::kClose);
    if (assignment_) assignment_->SetBlocked(false, this);
    if (input_) input_->NeedPointer(false);
    if (owner_) *owner_ = nullptr;
  }

  bool TakesInput() const override { return true; }
  ~MenuDialog() override {
    // Deleted without closing (the program ending): its hold goes with it.
    if (assignment_) assignment_->SetBlocked(false, this);
  }

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  bool closing() const { return closing_; }

 protected:
  MenuDialog(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
             std::uint32_t language, ImFont* title_font, ImFont* body_font, Menu** owner, Clock clock = nullptr)
      : ImGuiDialog(drawer),
        input_(input),
        assignment_(assignment),
        language_(language),
        title_font_(title_font),
        body_font_(body_font),
        owner_(owner),
        clock_(std::move(clock)),
        opened_(Now()),
        last_input_(input) {
    if (assignment_) assignment_->SetBlocked(true, this);
    // The menu takes clicks: the game gives the pointer back while it is open.
    if (input_) input_->NeedPointer(true);
  }

  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  // Whether the frame goes on to the menu's input and drawing: a menu without
  // input closes, and a closing one once no close button is held any more
  // (so that the press does not reach the game).
  bool StaysOpen() {
    if (!assignment_ || !input_) {
      Close();
      return false;
    }
    if (closing_) {
      if (!kitobj028::CloseInputHeld(input_, PadIds(assignment_->Slots()))) Close();
      return false;
    }
    return true;
  }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  Menu** owner_;
  Clock clock_;
  TimePoint opened_;
  kitobj028::LastUsedInput last_input_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  bool closing_ = false;
};

// Dims the picture and draws a menu's panel of `size` (in game area units)
// centred in the game area, with `title` and the line under it; its corners.
struct MenuPanel {
  ImVec2 min;
  ImVec2 max;
};
inline MenuPanel DrawMenuPanel(ImDrawList* dl, ImVec2 display, const GameArea& area, ImVec2 size, float fade,
                               ImFont* title_font, const char* title) {
  using namespace kitobj028;
  const float u = area.unit;
  const int a = static_cast<int>(fade * 255);
  dl->AddRectFilled(ImVec2(0, 0), display, static_cast<ImU32>(fade * 150) << 24);
  const ImVec2 min(area.min.x + (area.size.x - size.x * u) / 2, area.min.y + (area.size.y - size.y * u) / 2);
  const ImVec2 max(min.x + size.x * u, min.y + size.y * u);
  DrawCutPanel(dl, min, max, 14 * u, Panel(static_cast<int>(fade * 240)), SteelLine(a), u);
  dl->AddText(rex::ui::FontForSize(title_font, 26 * u), 26 * u, ImVec2(min.x + 30 * u, min.y + 20 * u), Accent(a), title);
  dl->AddLine(ImVec2(min.x + 30 * u, min.y + 62 * u), ImVec2(max.x - 30 * u, min.y + 62 * u),
              Accent(static_cast<int>(fade * 200)), 1.25f * u);
  return {min, max};
}

}  // namespace tolva::online
