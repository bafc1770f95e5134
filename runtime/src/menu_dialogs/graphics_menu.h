#pragma once
// The graphics menu over the game: the Video options in four sections,
// changed with a pad, the keyboard or the mouse, their defaults, and the way
// to the game's brightness calibration. It keeps no option state of its own.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>

#include <imgui.h>

#include "input/player_assignment.h"
#include "online/coop_ui_kit.h"
#include "rex/input/input_system.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

class GraphicsMenu : public rex::ui::ImGuiDialog {
 public:
  struct Presses {
    int move = 0;
    int change = 0;
    bool accept = false;
    bool defaults = false;
    bool close = false;
  };

  static constexpr int kRowCount = 19;
  static constexpr int kBrightnessRow = 0;
  static constexpr int kStickPress = 20000;
  static constexpr std::uint16_t kDirections = 15;
  static constexpr double kFadeSeconds = 0.18;
  static constexpr auto kRepeatDelay = std::chrono::milliseconds(400);
  static constexpr auto kRepeatEvery = std::chrono::milliseconds(90);

  GraphicsMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
               std::uint32_t language, ImFont* title_font, ImFont* body_font, std::atomic<GraphicsMenu*>* owner);
  ~GraphicsMenu() override;

  void OnDraw(ImGuiIO& io) override;
  bool TakesInput() const override { return true; }
  void OnClose() override;

  void MoveFocus(int step);
  void Change(int row, int direction);
  void Defaults();
  Presses ReadInput();

  // The PC option of a row (-1 for none) and whether the row is shown.
  static int OptionOf(int row);
  static bool RowShown(int row);
  // The config key of a row; null for the brightness row.
  static const char* KeyOf(int row);

  int focus() const { return focus_; }
  bool closing() const { return closing_; }
  bool to_calibration() const { return to_calibration_; }
  bool defaults_armed() const;
  void FocusForTesting(int row) { focus_ = row; }

 private:
  void Draw(const ImGuiIO& io);

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  std::atomic<GraphicsMenu*>* owner_;
  std::chrono::steady_clock::time_point opened_;
  kitobj028::LastUsedInput last_input_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  std::uint16_t repeat_buttons_ = 0;
  std::chrono::steady_clock::time_point repeat_at_{};
  int focus_ = 0;
  float scroll_ = 0;
  bool scroll_to_focus_ = true;
  std::chrono::steady_clock::time_point confirm_defaults_until_{};
  bool closing_ = false;
  bool to_calibration_ = false;
};

}  // namespace tolva
