#pragma once
// Opens the controls menu and the graphics menu when the script hooks ask
// for them: at most one of each at a time, created on the UI thread.
#include <functional>
#include <memory>

#include "input/player_assignment.h"
#include "rex/input/input_system.h"
#include "rex/ui/imgui_drawer.h"
#include "script/script.h"

namespace tolva::menu {

class MenuDialogs {
 public:
  using Task = std::function<void()>;
  // Runs the task on the UI thread, later.
  using PostFn = std::function<void(Task)>;

  // The assignment is read when a menu opens (it is installed after start-up).
  MenuDialogs(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
              std::function<input::PlayerAssignment*()> assignment, PostFn post);
  // On the UI thread outside a frame: closes what is still open.
  ~MenuDialogs();

  // From any thread.
  void OpenControls(script::ControlsMenu kind);
  void OpenGraphics();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolva::menu
