/*
 * Runs a two-page dialog whose frame goes from input to change to drawing. OnDraw gathers the
 * keyboard and pads into one Actions value, passes it to the handler for the current device and
 * page, then draws the result. Accepting a binding row sets a waiting state, in which the next
 * frames look for a single key or button instead of actions. Bindings go to cvars, while
 * controller settings go to the game's profile. Going back only marks the menu as closing; it
 * closes once the input is released.
 */
#pragma once
// The controls menu over the game: keyboard and mouse bindings, or the
// controller's scheme and custom layout, and the settings of that device.
// Every change takes effect at once; there is nothing to apply or undo.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <imgui.h>

#include "input/player_assignment.h"
#include "menu/settings_writer.h"
#include "online/coop_ui_kit.h"
#include "rex/input/input_system.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

class ControlsMenu : public rex::ui::ImGuiDialog {
 public:
  enum Kind : int { kKeyboardMouse = 0, kController = 1 };

  // One frame of input.
  struct Actions {
    // Directions are -1, 0 or 1, with -1 for up or left. The row arithmetic relies on steps no
    // larger than one.
    int vertical = 0;
    int horizontal = 0;
    int tab = 0;
    int scheme = 0;
    bool accept = false;
    bool clear = false;
    bool defaults = false;
    bool back = false;
  };

  // The stick counts from this value on, 20000 included; a trigger has to exceed its own, so 100
  // is not a press and 101 is.
  static constexpr int kStickPress = 20000;
  static constexpr int kTriggerPress = 100;
  static constexpr double kWaitSeconds = 6.0;
  static constexpr double kFadeSeconds = 0.18;

  ControlsMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
               Kind kind, std::uint32_t language, ImFont* title_font, ImFont* body_font, std::atomic<ControlsMenu*>* owner);
  ~ControlsMenu() override;

  void OnDraw(ImGuiIO& io) override;
  bool TakesInput() const override { return true; }
  void OnClose() override;

  const rex::input::DeviceInfo* ShownController() const;
  Actions ReadActions();
  rex::input::PadControl ReadPadPress();
  std::string ReadKeyPress(bool& cancel);
  void HandleKeyboardAssignment(const Actions& actions);
  void HandleControllerAssignment(const Actions& actions);
  void HandleKeyboardSettings(const Actions& actions);
  void HandleControllerSettings(const Actions& actions);

  void DrawKeyboardAssignment(ImDrawList* draw_list, float left, float top, float width, float height);
  void DrawSettings(ImDrawList* draw_list, float left, float top, float width, float height);
  void DrawControllerAssignment(ImDrawList* draw_list, float left, float top, float width, float height);
  void DrawHints(ImDrawList* draw_list, float left, float right, float y);

  int tab() const { return tab_; }
  int row() const { return row_; }
  int slot() const { return slot_; }
  bool waiting() const { return waiting_; }
  bool closing() const { return closing_; }
  int scheme() const { return scheme_; }
  const rex::input::PadLayout& layout() const { return layout_; }
  // Puts the page and row where a test wants them.
  void SelectForTesting(int tab, int row, int slot) {
    // Nothing is checked here, so the row must exist on the chosen page.
    tab_ = tab;
    row_ = row;
    slot_ = slot;
  }

 private:
  void DrawFrame(const ImGuiIO& io);
  void StoreBinding(int row, const std::array<std::string, 2>& slots);
  // Reads every non-keyboard pad; `with_sticks` adds the left stick as d-pad bits.
  template <typename OnPressed>
  void ReadPads(bool with_sticks, OnPressed on_pressed);

  // Borrowed, as is the assignment. If either is null, OnDraw closes the menu at once.
  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  Kind kind_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  std::atomic<ControlsMenu*>* owner_;
  menu::GameControlsTexts game_texts_;
  std::chrono::steady_clock::time_point opened_;
  kitobj028::LastUsedInput last_input_;
  float unit_ = 1;
  // 0 is the assignment page and 1 the settings page.
  int tab_ = 0;
  // Indexes the table of the current page, so its valid range changes with kind_ and tab_.
  int row_ = 0;
  int slot_ = 0;
  bool waiting_ = false;
  bool closing_ = false;
  std::chrono::steady_clock::time_point waiting_since_{};
  // 0 and 1 are the profile's schemes; 2 is the custom layout, the only one that can be edited.
  int scheme_ = 0;
  rex::input::PadLayout layout_;
  // Buttons held at the last read, per device. Normal input and capture share it, so the press
  // that starts a capture is not captured.
  std::map<rex::input::DeviceId, std::uint32_t> previous_buttons_;
  bool keyboard_ready_ = false;
};

}  // namespace tolva
