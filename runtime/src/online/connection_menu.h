#pragma once
// The connection menu over the game: the player's Vastrel account and two
// switches, a direct connection to the room's players (relay as fallback)
// and the latency read-out of the performance overlay.
#include <cstdint>

#include <imgui.h>

#include "online/menu_dialog.h"

namespace tolva {

class ConnectionMenu : public online::MenuDialog<ConnectionMenu> {
 public:
  // One frame's input.
  struct Presses {
    int move = 0;
    bool toggle = false;
    bool close = false;
  };

  ConnectionMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                 std::uint32_t language, ImFont* title_font, ImFont* body_font, ConnectionMenu** owner);
  ~ConnectionMenu() override;

  void OnDraw(ImGuiIO& io) override;

  void Toggle(int row);
  // Moves, toggles or closes; true means close.
  bool Apply(const Presses& presses);

  int focus() const { return focus_; }

 private:
  bool HandleInput();
  void Draw(ImGuiIO& io);

  int focus_ = 0;
};

}  // namespace tolva
