#pragma once
// The dialog in which the player types the 8-character code of a friend's
// Vastrel room and joins it: code boxes, and with a pad an on-screen keyboard
// of the code alphabet with DELETE, BACK and JOIN keys.
#include <cstdint>
#include <string>

#include <imgui.h>

#include "online/menu_dialog.h"

namespace tolva {

class JoinByCodeMenu : public online::MenuDialog<JoinByCodeMenu> {
 public:
  enum Action : int { kDelete = 0, kBack = 1, kJoin = 2 };

  JoinByCodeMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                 std::uint32_t language, ImFont* title_font, ImFont* body_font, JoinByCodeMenu** owner);
  ~JoinByCodeMenu() override;

  void OnDraw(ImGuiIO& io) override;

  void MoveFocus(int rows, int columns);
  void PressFocused();
  void Type(char c);
  void Erase();
  void Join();
  void Paste(const char* text);
  // The frame's logic after the input: closing, the join's progress. False
  // when nothing is drawn this frame.
  bool Step(bool close_asked);

  const std::string& code() const { return code_; }
  const std::string& error() const { return error_; }
  bool joining() const { return joining_; }
  int focus_row() const { return focus_row_; }
  int focus_column() const { return focus_column_; }

 private:
  bool HandleInput();
  void Draw(ImGuiIO& io);

  std::string code_;
  int focus_row_ = 0;
  int focus_column_ = 0;
  bool joining_ = false;
  std::string error_;
  bool going_back_ = false;
};

}  // namespace tolva
