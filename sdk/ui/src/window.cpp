/*
 * Wraps an SDL window and passes its events to listeners. Create makes it hidden, Open shows it,
 * and closing asks the listeners first and then only hides it, while the destructor destroys it.
 * HandleEvent translates SDL events into listener calls, most of which end in RequestPaint; that
 * schedules at most one Paint at a time on the UI thread, and Paint hands over to the presenter.
 * Deferred calls hold a weak reference to alive_, through which they notice that the window is
 * gone.
 */
#include "rex/ui/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "rex/compat/sdl3_compat.h"
#include "rex/ui/presenter.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

// The shortest time between paints: 1000 / 16 allows about 62 frames a second.
constexpr std::uint64_t kFrameIntervalMs = 16;

// Null for another kind of context; such a window isn't registered with it.
SDLWindowedAppContext* AsSdl(WindowedAppContext& context) {
  return dynamic_cast<SDLWindowedAppContext*>(&context);
}

// SDL's masks cover the left and right keys together, so the sides are no longer told apart. Lock
// states are dropped.
std::uint32_t Modifiers(std::uint16_t mod) {
  std::uint32_t m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_ALT) m |= kModAlt;
  if (mod & KMOD_GUI) m |= kModSuper;
  return m;
}

// An unknown button becomes kNone but is still sent to the listeners.
MouseEvent::Button ButtonOf(std::uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseEvent::Button::kLeft;
    case SDL_BUTTON_RIGHT: return MouseEvent::Button::kRight;
    case SDL_BUTTON_MIDDLE: return MouseEvent::Button::kMiddle;
    case SDL_BUTTON_X1: return MouseEvent::Button::kX1;
    case SDL_BUTTON_X2: return MouseEvent::Button::kX2;
    default: return MouseEvent::Button::kNone;
  }
}

// Every SDL window the layer made, for the SDL3-style window list.
std::mutex g_windows_mutex;
// Guarded by g_windows_mutex. The handles are owned by their Window objects, which add and remove
// them.
std::vector<SDL_Window*> g_windows;

}  // namespace

std::unique_ptr<Window> Window::Create(WindowedAppContext& context, std::string_view title,
                                       std::uint32_t width, std::uint32_t height) {
  // Video starts with the first window, so runs that never open one need no display.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  // A string_view need not end in a null character, which SDL requires.
  std::string title_text(title);
  // The high-DPI flag lets the pixel size exceed the window size; GetDpi derives its result from
  // that difference.
  SDL_Window* sdl = SDL_CreateWindow(
      title_text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
      static_cast<int>(height), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl) return nullptr;
  return std::unique_ptr<Window>(new Window(context, sdl, title));
}

// Takes ownership of the SDL window. The ID is kept because the destructor needs it to undo the
// registration.
Window::Window(WindowedAppContext& context, SDL_Window* window, std::string_view title)
    : context_(context),
      sdl_window_(window),
      sdl_window_id_(SDL_GetWindowID(window)),
      title_(title),
      alive_(std::make_shared<Window*>(this)) {
  if (auto* sdl = AsSdl(context_)) sdl->RegisterWindow(sdl_window_id_, this);
  std::lock_guard lock(g_windows_mutex);
  g_windows.push_back(sdl_window_);
}

// The order matters: alive_ is cleared first so that queued calls do nothing, the presenter is
// detached while the SDL window still exists, and the handle leaves the global list before it is
// destroyed.
Window::~Window() {
  *alive_ = nullptr;
  if (presenter_) presenter_->DetachWindow(this);
  if (sdl_window_) {
    {
      std::lock_guard lock(g_windows_mutex);
      std::erase(g_windows, sdl_window_);
    }
    if (auto* sdl = AsSdl(context_)) sdl->UnregisterWindow(sdl_window_id_);
    SDL_DestroyWindow(sdl_window_);
  }
}

// Each listener is looked up again in the live list before its call, so one removed by an earlier
// listener is skipped. One added during the event waits for the next.
template <typename Fn>
void Window::ForEachListener(Fn&& fn) {
  // Copy: a listener may remove itself (or others) while handling the event.
  auto copy = listeners_;
  for (auto* l : copy) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) fn(*l);
  }
}

// Goes through the listeners from the highest order down and stops once one marks the event as
// handled. As with window listeners, those removed meanwhile are skipped.
template <typename Event, typename Fn>
void Window::DispatchInput(Event& event, Fn&& fn) {
  event.target = this;
  auto copy = input_listeners_;
  for (const auto& entry : copy) {
    auto present = std::find_if(input_listeners_.begin(), input_listeners_.end(),
                                [&](const InputEntry& e) { return e.listener == entry.listener; });
    if (present == input_listeners_.end()) continue;
    fn(*entry.listener, event);
    if (event.handled) break;
  }
}

void Window::SetTitle(std::string_view title) {
  title_ = title;
  if (sdl_window_) SDL_SetWindowTitle(sdl_window_, title_.c_str());
}

void Window::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  // The desktop variant covers the screen without changing the display mode.
  if (sdl_window_) SDL_SetWindowFullscreen(sdl_window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::HasFocus() const {
  return sdl_window_ && (SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_INPUT_FOCUS);
}

void Window::SetPointerCaptured(bool captured) {
  // SDL's relative mode applies to the mouse as a whole, not to this window alone: the cursor is
  // hidden and motion arrives as differences.
  if (sdl_window_) SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

// Calling this on a window that isn't closed returns true without telling the listeners again.
// After a close it shows the same SDL window once more.
bool Window::Open() {
  if (!sdl_window_) return false;
  if (phase_ != Phase::kClosed) return true;
  phase_ = Phase::kOpening;
  SDL_ShowWindow(sdl_window_);
  // The starting value for NotifyDpiIfChanged, so only later changes are reported.
  last_dpi_ = GetDpi();
  phase_ = Phase::kOpen;
  UIEvent e{this};
  ForEachListener([&](WindowListener& l) { l.OnOpened(e); });
  // Sent after OnOpened so that listeners also learn the initial size.
  UIEvent r{this};
  ForEachListener([&](WindowListener& l) { l.OnResize(r); });
  RequestPaint();
  return true;
}

// Takes the same path as the close button, so listeners can refuse.
void Window::RequestClose() {
  if (phase_ != Phase::kOpen) return;
  HandleCloseRequest();
}

void Window::HandleCloseRequest() {
  if (phase_ != Phase::kOpen) return;
  UIEvent e{this};
  bool allowed = true;
  // The call stands left of && so that each listener is asked even after one has refused.
  ForEachListener([&](WindowListener& l) { allowed = l.OnCloseRequested(e) && allowed; });
  if (allowed) CloseNow();
}

// Closes without asking. The listeners hear OnClosing while the window is still visible, and the
// SDL window survives, so Open can be called again.
void Window::CloseNow() {
  phase_ = Phase::kOpenBeforeClosing;
  phase_ = Phase::kClosing;
  UIEvent e{this};
  ForEachListener([&](WindowListener& l) { l.OnClosing(e); });
  if (sdl_window_) SDL_HideWindow(sdl_window_);
  phase_ = Phase::kClosed;
}

// The old presenter is detached before the new one is attached. Null just detaches.
void Window::SetPresenter(Presenter* presenter) {
  if (presenter_ == presenter) return;
  if (presenter_) presenter_->DetachWindow(this);
  presenter_ = presenter;
  if (presenter_) {
    presenter_->AttachWindow(this);
    RequestPaint();
  }
}

void Window::RequestPaint() {
  // The calls queued below may run after the window's destruction. Then either the lock fails or
  // the stored pointer is null, and they do nothing.
  std::weak_ptr<Window*> alive = alive_;
  if (!context_.IsInUIThread()) {
    context_.CallInUIThread([alive] {
      if (auto p = alive.lock(); p && *p) (*p)->RequestPaint();
    });
    return;
  }
  // Further requests fold into the paint already waiting. Without a presenter none is queued;
  // SetPresenter requests one itself.
  if (paint_pending_ || !presenter_) return;
  paint_pending_ = true;
  // Waits out the rest of the interval: 5 ms after the last paint the delay is 11 ms, after 20 ms
  // it is 0.
  const std::uint64_t since = SDL_GetTicks64() - last_paint_ms_;
  const std::uint32_t delay =
      since >= kFrameIntervalMs ? 0 : static_cast<std::uint32_t>(kFrameIntervalMs - since);
  context_.CallInUIThreadAfter(delay, [alive] {
    if (auto p = alive.lock(); p && *p) (*p)->Paint();
  });
}

// The flag is cleared before the presenter runs, so a request made while painting schedules the
// next frame instead of being lost. The time is also taken first, so the interval runs from start
// to start.
void Window::Paint() {
  paint_pending_ = false;
  last_paint_ms_ = SDL_GetTicks64();
  if (!presenter_ || phase_ != Phase::kOpen) return;
  presenter_->Paint(*this);
}

// Counted in pixels, not in SDL's window units; 0 as long as there is no actual state.
std::uint32_t Window::GetActualPhysicalWidth() const {
  if (!sdl_window_ || !HasActualState()) return 0;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(sdl_window_, &w, &h);
  return static_cast<std::uint32_t>(std::max(w, 0));
}

std::uint32_t Window::GetActualPhysicalHeight() const {
  if (!sdl_window_ || !HasActualState()) return 0;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(sdl_window_, &w, &h);
  return static_cast<std::uint32_t>(std::max(h, 0));
}

std::uint32_t Window::GetDpi() const {
  // SDL2 reports high-density displays as a pixel size larger than the window size.
  if (!sdl_window_) return kBaseDpi;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(sdl_window_, &w, &h);
  SDL_GetWindowSizeInPixels(sdl_window_, &pw, &ph);
  // Guards the division and falls back to the base value. Only widths are compared: 1600 pixels
  // over 800 units gives twice kBaseDpi.
  if (w <= 0 || pw <= 0) return kBaseDpi;
  return static_cast<std::uint32_t>(std::lround(double(kBaseDpi) * pw / w));
}

// Adding a listener twice has no effect. Only the pointer is stored, so a listener must be removed
// before it is destroyed.
void Window::AddListener(WindowListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void Window::RemoveListener(WindowListener* listener) { std::erase(listeners_, listener); }

// Adding a listener again moves it to its new order. The list runs from high to low, and equal
// orders keep the sequence in which they were added: a new 10 among 10, 5 goes between them.
void Window::AddInputListener(WindowInputListener* listener, std::uint32_t order) {
  RemoveInputListener(listener);
  auto at = std::find_if(input_listeners_.begin(), input_listeners_.end(),
                         [&](const InputEntry& e) { return e.order < order; });
  input_listeners_.insert(at, {listener, order});
}

void Window::RemoveInputListener(WindowInputListener* listener) {
  std::erase_if(input_listeners_, [&](const InputEntry& e) { return e.listener == listener; });
}

void Window::NotifyDpiIfChanged() {
  const std::uint32_t dpi = GetDpi();
  if (dpi == last_dpi_) return;
  // Stored before the listeners run, so an event they cause doesn't report the same change again.
  last_dpi_ = dpi;
  UIEvent e{this};
  ForEachListener([&](WindowListener& l) { l.OnDpiChanged(e); });
}

void Window::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      UIEvent e{this};
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: HandleCloseRequest(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Comes before OnResize so that listeners already know the new scale when they handle
          // the size.
          NotifyDpiIfChanged();
          ForEachListener([&](WindowListener& l) { l.OnResize(e); });
          RequestPaint();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: NotifyDpiIfChanged(); break;
        case SDL_WINDOWEVENT_MINIMIZED:
          ForEachListener([&](WindowListener& l) { l.OnMinimized(e); });
          break;
        case SDL_WINDOWEVENT_RESTORED:
          ForEachListener([&](WindowListener& l) { l.OnRestored(e); });
          RequestPaint();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          ForEachListener([&](WindowListener& l) { l.OnGotFocus(e); });
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ForEachListener([&](WindowListener& l) { l.OnLostFocus(e); });
          break;
        case SDL_WINDOWEVENT_EXPOSED: RequestPaint(); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyEvent e;
      e.key = KeyFromScancode(event.key.keysym.scancode);
      e.modifiers = Modifiers(event.key.keysym.mod);
      e.repeat = event.key.repeat != 0;
      if (event.type == SDL_KEYDOWN)
        DispatchInput(e, [](WindowInputListener& l, KeyEvent& k) { l.OnKeyDown(k); });
      else
        DispatchInput(e, [](WindowInputListener& l, KeyEvent& k) { l.OnKeyUp(k); });
      RequestPaint();
      break;
    }
    case SDL_TEXTINPUT: {
      KeyEvent e;
      // Typed text comes as an event of its own, apart from the key presses, and leaves the key
      // field at its default.
      e.text = event.text.text;
      DispatchInput(e, [](WindowInputListener& l, KeyEvent& k) { l.OnKeyChar(k); });
      RequestPaint();
      break;
    }
    case SDL_MOUSEMOTION: {
      MouseEvent e;
      e.x = event.motion.x;
      e.y = event.motion.y;
      e.dx = event.motion.xrel;
      e.dy = event.motion.yrel;
      DispatchInput(e, [](WindowInputListener& l, MouseEvent& m) { l.OnMouseMove(m); });
      RequestPaint();
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseEvent e;
      e.button = ButtonOf(event.button.button);
      e.x = event.button.x;
      e.y = event.button.y;
      if (event.type == SDL_MOUSEBUTTONDOWN)
        DispatchInput(e, [](WindowInputListener& l, MouseEvent& m) { l.OnMouseDown(m); });
      else
        DispatchInput(e, [](WindowInputListener& l, MouseEvent& m) { l.OnMouseUp(m); });
      RequestPaint();
      break;
    }
    case SDL_MOUSEWHEEL: {
      MouseEvent e;
      e.scroll_x = event.wheel.x;
      e.scroll_y = event.wheel.y;
      // The position is read from the current mouse state, as the scroll amounts above are all
      // that is taken from the event.
      SDL_GetMouseState(&e.x, &e.y);
      DispatchInput(e, [](WindowInputListener& l, MouseEvent& m) { l.OnMouseWheel(m); });
      RequestPaint();
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      TouchEvent e;
      e.finger = event.tfinger.fingerId;
      // SDL gives finger positions as fractions of the window, normally 0 to 1, unlike the mouse
      // positions above.
      e.x = event.tfinger.x;
      e.y = event.tfinger.y;
      DispatchInput(e, [](WindowInputListener& l, TouchEvent& t) { l.OnTouchEvent(t); });
      break;
    }
    case SDL_DROPFILE: {
      FileDropEvent e;
      e.target = this;
      e.path = event.drop.file;
      // SDL2 leaves freeing the dropped path to the application.
      SDL_free(event.drop.file);
      ForEachListener([&](WindowListener& l) { l.OnFileDrop(e); });
      break;
    }
    default: break;
  }
}

}  // namespace rex::ui

namespace rex::sdl3 {

// Returns a copy made under the lock, so the caller can go through it while windows are created or
// destroyed. A handle in it lasts only as long as its Window.
std::vector<SDL_Window*> GetWindows() {
  std::lock_guard lock(rex::ui::g_windows_mutex);
  return rex::ui::g_windows;
}

}  // namespace rex::sdl3
