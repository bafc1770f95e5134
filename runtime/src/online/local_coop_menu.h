#pragma once
// The local co-op menu: one column for devices nobody holds and one per
// player; left or right on a device passes it one column over at once.
#include <cstdint>
#include <string>

#include <imgui.h>

#include "online/menu_dialog.h"

namespace tolva {

class LocalCoopMenu : public online::MenuDialog<LocalCoopMenu> {
 public:

  LocalCoopMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                std::uint32_t language, std::string gamertag, ImFont* title_font, ImFont* body_font,
                LocalCoopMenu** owner);
  ~LocalCoopMenu() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  rex::input::DeviceId moved() const { return moved_; }

 private:
  bool HandleInput();
  bool MoveDevice(rex::input::DeviceId id, int direction);
  void Draw(ImGuiIO& io);

  std::string gamertag_;
  rex::input::DeviceId moved_ = rex::input::DeviceId::kInvalid;
  TimePoint moved_at_{};
};

}  // namespace tolva
