/*
 * Posts each request for a menu to the UI thread, where a task creates the dialog unless one of
 * that kind is already open. MenuDialogs and its posted tasks share State, so a task that runs
 * after the destructor still has valid memory, finds alive false and does nothing. Each dialog is
 * handed the address of its own pointer in State.
 */
#include "menu_dialogs/menu_dialogs.h"

#include <atomic>
#include <mutex>

#include "menu_dialogs/controls_menu.h"
#include "menu_dialogs/graphics_menu.h"
#include "menu/pc_options.h"

namespace tolva::menu {

struct MenuDialogs::State {
  rex::ui::ImGuiDrawer* drawer;
  rex::input::InputSystem* input;
  std::function<input::PlayerAssignment*()> assignment;
  PostFn post;
  // Set while a menu is open; the menu clears its own when it closes.
  std::atomic<ControlsMenu*> controls{nullptr};
  std::atomic<GraphicsMenu*> graphics{nullptr};
  std::atomic<bool> alive{true};
};

MenuDialogs::MenuDialogs(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                         std::function<input::PlayerAssignment*()> assignment, PostFn post)
    : state_(std::make_shared<State>()) {
  state_->drawer = drawer;
  state_->input = input;
  state_->assignment = std::move(assignment);
  state_->post = std::move(post);
}

MenuDialogs::~MenuDialogs() {
  // This comes before the deletes, so a task still queued opens nothing afterwards. Each exchange
  // empties its slot before the dialog's destructor runs.
  state_->alive = false;
  delete state_->controls.exchange(nullptr);
  delete state_->graphics.exchange(nullptr);
}

void MenuDialogs::OpenControls(script::ControlsMenu kind) {
  if (!state_->post) return;
  state_->post([state = state_, kind] {
    // The check sits in the task because two requests can be queued before either runs; the second
    // then finds the pointer set.
    if (!state->alive || !state->drawer || state->controls.load()) return;
    const auto menu_kind =
        kind == script::ControlsMenu::kController ? ControlsMenu::kController : ControlsMenu::kKeyboardMouse;
    state->controls = new ControlsMenu(state->drawer, state->input, state->assignment ? state->assignment() : nullptr,
                                       menu_kind, MenuLanguage(), nullptr, nullptr, &state->controls);
  });
}

void MenuDialogs::OpenGraphics() {
  if (!state_->post) return;
  state_->post([state = state_] {
    if (!state->alive || !state->drawer || state->graphics.load()) return;
    state->graphics = new GraphicsMenu(state->drawer, state->input, state->assignment ? state->assignment() : nullptr,
                                       MenuLanguage(), nullptr, nullptr, &state->graphics);
  });
}

}  // namespace tolva::menu
