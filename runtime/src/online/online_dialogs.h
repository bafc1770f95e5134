#pragma once
// Opens the Vastrel overlay and the multiplayer menus when the player asks
// (the overlay's key and pad chord, the script hooks' handlers): at most one
// of each at a time, created on the UI thread. Keeps the service's notices
// and the local controller notices up for the whole run.
#include <functional>
#include <memory>

#include "input/player_assignment.h"
#include "rex/input/input_system.h"
#include "rex/ui/imgui_drawer.h"

namespace tolva::online {

class OnlineDialogs {
 public:
  using Task = std::function<void()>;
  // Runs the task on the UI thread, later.
  using PostFn = std::function<void(Task)>;

  // The assignment is read when a dialog opens (it is installed after start-up).
  OnlineDialogs(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                std::function<input::PlayerAssignment*()> assignment, PostFn post);
  // On the UI thread outside a frame: closes what is still open.
  ~OnlineDialogs();

  // From any thread.
  void OpenOverlay();
  void OpenJoinByCode();
  // 0 Versus, 1 the wave-survival kind, 2 the hunt kind.
  void OpenVersusOnline(int game);
  void OpenConnection();
  void OpenLocalCoop();
  // The accept chord of the notice on screen (Back with the right trigger, or Shift with the overlay key).
  void AcceptNotice();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolva::online
