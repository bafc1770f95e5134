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
};

}  // namespace rex::ui
