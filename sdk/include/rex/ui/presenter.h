#pragma once
// What paints a window: the presenter clears it, lets the UI drawers (the
// ImGui layer) draw in order, and shows the frame.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rex::ui {

class ImmediateDrawer;
class Window;

// Four bytes a pixel, R, G, B first, the fourth unused.
struct RawImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> data;
};

struct UIDrawContext {
  ImmediateDrawer* immediate = nullptr;  // drawer bound to this frame's target
  std::uint32_t width = 0;               // physical pixels
  std::uint32_t height = 0;
};

class UIDrawer {
 public:
  virtual ~UIDrawer() = default;
  virtual void Draw(UIDrawContext& context) = 0;
  // True asks for the next frame right away.
  virtual bool NeedsContinuousPaint() const { return false; }
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  // UI thread; lower orders draw first (lie below).
  void AddUIDrawer(UIDrawer* drawer, std::uint32_t order);
  void RemoveUIDrawer(UIDrawer* drawer);

  // Window::SetPresenter calls these.
  virtual void AttachWindow(Window* window) = 0;
  virtual void DetachWindow(Window* window) = 0;
  // Paints one frame of the attached window (UI thread).
  virtual void Paint(Window& window) = 0;

  // From any thread: the last guest frame. False (or a zero size) when there
  // is none yet.
  virtual bool CaptureGuestOutput(RawImage& out);

 protected:
  void DrawUIDrawers(UIDrawContext& context);
  bool AnyDrawerNeedsContinuousPaint() const;

 private:
  struct Entry {
    UIDrawer* drawer;
    std::uint32_t order;
  };
  std::vector<Entry> drawers_;
};

}  // namespace rex::ui
