#pragma once
// The UI thread's context: work posted from any thread, the quit request and
// the exit code a run stores for main to return.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace rex::ui {

class Window;

class WindowedAppContext {
 public:
  static constexpr std::int32_t kExitCodeNotSet = std::numeric_limits<std::int32_t>::min();

  WindowedAppContext(const WindowedAppContext&) = delete;
  WindowedAppContext& operator=(const WindowedAppContext&) = delete;
  virtual ~WindowedAppContext();

  bool IsInUIThread() const { return std::this_thread::get_id() == ui_thread_id_; }

  // From any thread; runs at the next turn of the message loop.
  void CallInUIThread(std::function<void()> fn);
  // From any thread; runs after the events of the current loop turn.
  void CallInUIThreadDeferred(std::function<void()> fn);
  // UI thread only: runs what is queued, functions queued meanwhile included.
  // After a final call nothing posted later runs.
  void ExecutePendingFunctionsFromUIThread(bool is_final = false);

  // UI thread: runs `fn` once `delay_ms` have passed (frame pacing).
  void CallInUIThreadAfter(std::uint32_t delay_ms, std::function<void()> fn);

  void QuitFromUIThread();
  bool HasQuitFromUIThread() const { return quit_requested_; }

  void SetExitCode(std::int32_t code) { exit_code_ = code; }
  std::int32_t exit_code() const { return exit_code_; }
  bool has_exit_code() const { return exit_code_ != kExitCodeNotSet; }

 protected:
  WindowedAppContext();
  // Wakes the loop when work was posted from another thread.
  virtual void NotifyUILoopOfPendingFunctions() = 0;
  virtual void PlatformQuitFromUIThread() = 0;
  // Milliseconds until the next timed function is due; -1 when none is waiting.
  int NextTimedDelayMs() const;

 private:
  std::thread::id ui_thread_id_;
  std::mutex pending_mutex_;
  std::deque<std::function<void()>> pending_;
  std::deque<std::function<void()>> pending_deferred_;
  struct Timed {
    std::chrono::steady_clock::time_point due;
    std::function<void()> fn;
  };
  std::vector<Timed> timed_;  // UI thread only
  bool closed_ = false;
  bool quit_requested_ = false;
  std::int32_t exit_code_ = kExitCodeNotSet;
};

// The context of the game program: an SDL2 event loop on the thread that
// constructed it.
class SDLWindowedAppContext final : public WindowedAppContext {
 public:
  SDLWindowedAppContext();
  ~SDLWindowedAppContext() override;

  // Starts SDL's events and timers only: video starts with the first window,
  // so runs without a display get this far.
  bool Initialize();
  // Returns when QuitFromUIThread was called; the loop's own code is 0.
  int RunMainMessageLoop();
  // One loop turn without blocking (tests drive the loop with this).
  void PumpOnce();

  // Windows register while they have an SDL window, so events reach them.
  void RegisterWindow(std::uint32_t sdl_window_id, Window* window);
  void UnregisterWindow(std::uint32_t sdl_window_id);

 protected:
  void NotifyUILoopOfPendingFunctions() override;
  void PlatformQuitFromUIThread() override;

 private:
  void Dispatch(const void* sdl_event);

  bool initialized_ = false;
  std::uint32_t wake_event_type_ = 0;
  struct WindowEntry {
    std::uint32_t id;
    Window* window;
  };
  std::deque<WindowEntry> windows_;
};

}  // namespace rex::ui
