#pragma once
// The main window on SDL2: phases, listeners in input order, DPI and paint
// requests for the presenter.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rex/ui/virtual_key.h"

struct SDL_Window;
union SDL_Event;

namespace rex::ui {

class Presenter;
class Window;
class WindowedAppContext;

struct UIEvent {
  Window* target = nullptr;
};

struct FileDropEvent : UIEvent {
  std::filesystem::path path;
};

enum KeyModifier : std::uint32_t {
  kModShift = 1 << 0,
  kModCtrl = 1 << 1,
  kModAlt = 1 << 2,
  kModSuper = 1 << 3,
};

struct KeyEvent : UIEvent {
  VirtualKey key = VirtualKey::kNone;
  std::uint32_t modifiers = 0;
  bool repeat = false;
  bool handled = false;
  std::string text;  // OnKeyChar: the UTF-8 text typed
};

struct MouseEvent : UIEvent {
  enum class Button { kNone, kLeft, kRight, kMiddle, kX1, kX2 };
  Button button = Button::kNone;
  std::int32_t x = 0, y = 0;      // physical pixels
  std::int32_t dx = 0, dy = 0;    // motion since the last move, also while the pointer is captured
  std::int32_t scroll_x = 0, scroll_y = 0;
  bool handled = false;
};

struct TouchEvent : UIEvent {
  std::int64_t finger = 0;
  float x = 0, y = 0;  // 0..1
  bool handled = false;
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void OnOpened(UIEvent&) {}
  virtual void OnClosing(UIEvent&) {}
  // False keeps the window open.
  virtual bool OnCloseRequested(UIEvent&) { return true; }
  virtual void OnMinimized(UIEvent&) {}
  virtual void OnRestored(UIEvent&) {}
  virtual void OnDpiChanged(UIEvent&) {}
  virtual void OnResize(UIEvent&) {}
  virtual void OnGotFocus(UIEvent&) {}
  virtual void OnLostFocus(UIEvent&) {}
  virtual void OnFileDrop(FileDropEvent&) {}
};

class WindowInputListener {
 public:
  virtual ~WindowInputListener() = default;
  virtual void OnKeyDown(KeyEvent&) {}
  virtual void OnKeyUp(KeyEvent&) {}
  virtual void OnKeyChar(KeyEvent&) {}
  virtual void OnMouseDown(MouseEvent&) {}
  virtual void OnMouseMove(MouseEvent&) {}
  virtual void OnMouseUp(MouseEvent&) {}
  virtual void OnMouseWheel(MouseEvent&) {}
  virtual void OnTouchEvent(TouchEvent&) {}
};

class Window {
 public:
  enum class Phase { kClosed, kOpening, kOpen, kOpenBeforeClosing, kClosing };
  static constexpr std::uint32_t kBaseDpi = 96;

  // Null when SDL video cannot start or the window cannot be made.
  static std::unique_ptr<Window> Create(WindowedAppContext& context, std::string_view title,
                                        std::uint32_t width, std::uint32_t height);
  ~Window();

  WindowedAppContext& app_context() const { return context_; }
  SDL_Window* sdl_window() const { return sdl_window_; }
  const std::string& title() const { return title_; }
  Phase phase() const { return phase_; }
  // The physical size is meaningful in the opening ... closing phases.
  bool HasActualState() const { return phase_ != Phase::kClosed; }

  void SetTitle(std::string_view title);
  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const { return fullscreen_; }
  bool HasFocus() const;
  // On the UI thread: a captured pointer is hidden and never stops at an edge.
  void SetPointerCaptured(bool captured);
  bool Open();
  // Asks the listeners, then closes; does nothing unless the window is open.
  void RequestClose();

  void SetPresenter(Presenter* presenter);
  Presenter* presenter() const { return presenter_; }
  // Coalesced: one paint at the next loop turn, at most one per frame interval.
  void RequestPaint();

  std::uint32_t GetActualPhysicalWidth() const;
  std::uint32_t GetActualPhysicalHeight() const;
  std::uint32_t GetDpi() const;
  std::uint32_t GetBaseDpi() const { return kBaseDpi; }

  void AddListener(WindowListener* listener);
  void RemoveListener(WindowListener* listener);
  // Higher orders receive input first.
  void AddInputListener(WindowInputListener* listener, std::uint32_t order);
  void RemoveInputListener(WindowInputListener* listener);
  // Empty once the window is gone, for listeners that may outlive it.
  std::weak_ptr<Window*> lifetime() const { return alive_; }

  // Called by the app context for events of this window.
  void HandleEvent(const SDL_Event& event);
  // Closing by the window system (the close button, or the session asking to quit).
  void HandleCloseRequest();

 private:
  Window(WindowedAppContext& context, SDL_Window* window, std::string_view title);
  void Paint();
  void CloseNow();
  void NotifyDpiIfChanged();
  template <typename Fn>
  void ForEachListener(Fn&& fn);
  template <typename Event, typename Fn>
  void DispatchInput(Event& event, Fn&& fn);

  WindowedAppContext& context_;
  SDL_Window* sdl_window_;
  std::uint32_t sdl_window_id_ = 0;
  std::string title_;
  Phase phase_ = Phase::kClosed;
  bool fullscreen_ = false;
  Presenter* presenter_ = nullptr;
  bool paint_pending_ = false;
  std::uint64_t last_paint_ms_ = 0;
  std::uint32_t last_dpi_ = kBaseDpi;
  std::vector<WindowListener*> listeners_;
  struct InputEntry {
    WindowInputListener* listener;
    std::uint32_t order;
  };
  std::vector<InputEntry> input_listeners_;
  // Cleared when the window goes away while its own paint timer is pending.
  std::shared_ptr<Window*> alive_;
};

}  // namespace rex::ui
