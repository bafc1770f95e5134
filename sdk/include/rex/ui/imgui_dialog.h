#pragma once
#include <atomic>

#include <imgui.h>

namespace rex::ui {

class ImGuiDrawer;

// A window of the ImGui layer. Construct on any thread; the drawer draws it
// from the next frame. Close() (from OnDraw or any thread) marks it; after the
// frame's OnDraw calls the drawer removes it, calls OnClose and deletes it, so
// a dialog that closes itself is never deleted by its creator. Deleting a
// dialog directly is allowed on the UI thread outside OnDraw (OnClose does not
// run then).
class ImGuiDialog {
 public:
  explicit ImGuiDialog(ImGuiDrawer* drawer);
  virtual ~ImGuiDialog();
  ImGuiDialog(const ImGuiDialog&) = delete;
  ImGuiDialog& operator=(const ImGuiDialog&) = delete;

  virtual bool NeedsContinuousPaint() const { return true; }
  virtual bool DrawsOnTop() const { return false; }
  // A dialog that reads the players' keys and pads: of those open, only the
  // topmost does, so that one press acts once and Escape closes one.
  virtual bool TakesInput() const { return false; }
  // Whether this dialog may act on input this frame.
  bool HasInput() const { return has_input_; }
  virtual void OnShow() {}
  virtual void OnClose() {}
  virtual void OnDraw(ImGuiIO& io) = 0;

  void Close() { close_requested_ = true; }
  bool close_requested() const { return close_requested_; }
  ImGuiDrawer* imgui_drawer() const { return drawer_; }

 private:
  friend class ImGuiDrawer;
  ImGuiDrawer* drawer_;
  std::atomic<bool> close_requested_{false};
  bool shown_ = false;
  std::atomic<bool> has_input_{true};
};

// Whether the dialog being drawn (on this thread) may act on input; true
// outside a dialog's OnDraw.
bool DrawingDialogHasInput();

}  // namespace rex::ui
