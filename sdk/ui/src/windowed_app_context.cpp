/*
 * Runs functions on the UI thread from three queues: immediate, deferred and timed. Posting to the
 * first two takes a mutex and then wakes the loop, which the SDL context does by pushing an event
 * type of its own; timed calls limit how long the loop may sleep. The SDL loop waits for an event,
 * routes it to the window with the matching id, drains what else SDL has queued and then runs the
 * functions that are ready. Quitting sets a flag that the loop tests between events.
 */
#include "rex/ui/windowed_app_context.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "rex/ui/window.h"

namespace rex::ui {

WindowedAppContext::WindowedAppContext() : ui_thread_id_(std::this_thread::get_id()) {}

WindowedAppContext::~WindowedAppContext() = default;

void WindowedAppContext::CallInUIThread(std::function<void()> fn) {
  {
    std::lock_guard lock(pending_mutex_);
    // The final drain sets closed_; a function posted after that is dropped without a wake.
    if (closed_) return;
    pending_.push_back(std::move(fn));
  }
  NotifyUILoopOfPendingFunctions();
}

void WindowedAppContext::CallInUIThreadDeferred(std::function<void()> fn) {
  {
    std::lock_guard lock(pending_mutex_);
    if (closed_) return;
    pending_deferred_.push_back(std::move(fn));
  }
  NotifyUILoopOfPendingFunctions();
}

void WindowedAppContext::CallInUIThreadAfter(std::uint32_t delay_ms, std::function<void()> fn) {
  // No lock guards timed_, so this belongs on the thread that runs the loop.
  timed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms),
                    std::move(fn)});
}

int WindowedAppContext::NextTimedDelayMs() const {
  // SDL_WaitEventTimeout takes -1 as no time limit, so with nothing timed the loop sleeps until an
  // event comes.
  if (timed_.empty()) return -1;
  auto due = timed_.front().due;
  for (const auto& t : timed_) due = std::min(due, t.due);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  // An overdue call gives 0, since a negative number could be read as no limit. Fractions are cut:
  // 2.7 ms left gives 2.
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

void WindowedAppContext::ExecutePendingFunctionsFromUIThread(bool is_final) {
  const auto now = std::chrono::steady_clock::now();
  // Due functions are moved out before one runs, because a function may add to timed_ and
  // invalidate the iterator.
  std::vector<std::function<void()>> due;
  for (auto it = timed_.begin(); it != timed_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(it->fn));
      it = timed_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& fn : due) fn();
  // Immediate functions first, then the deferred ones; each function may post
  // more, which run in the same call.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(pending_mutex_);
      if (!pending_.empty()) {
        fn = std::move(pending_.front());
        pending_.pop_front();
      } else if (!pending_deferred_.empty()) {
        fn = std::move(pending_deferred_.front());
        pending_deferred_.pop_front();
      } else {
        // Closing under the same lock that found both queues empty leaves no gap in which a post
        // could be accepted and never run.
        if (is_final) closed_ = true;
        return;
      }
    }
    // Runs with the mutex released, or a function that posts another would deadlock.
    fn();
  }
}

void WindowedAppContext::QuitFromUIThread() {
  quit_requested_ = true;
  PlatformQuitFromUIThread();
}

SDLWindowedAppContext::SDLWindowedAppContext() = default;

SDLWindowedAppContext::~SDLWindowedAppContext() {
  if (initialized_) SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

bool SDLWindowedAppContext::Initialize() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
  // Set before the event type is registered, so the destructor balances SDL_InitSubSystem even
  // when registration fails.
  initialized_ = true;
  wake_event_type_ = SDL_RegisterEvents(1);
  return wake_event_type_ != static_cast<std::uint32_t>(-1);
}

void SDLWindowedAppContext::NotifyUILoopOfPendingFunctions() {
  if (!initialized_) return;
  SDL_Event event{};
  event.type = wake_event_type_;
  SDL_PushEvent(&event);
}

// The quit flag alone would not end a sleeping wait; the event does.
void SDLWindowedAppContext::PlatformQuitFromUIThread() { NotifyUILoopOfPendingFunctions(); }

void SDLWindowedAppContext::RegisterWindow(std::uint32_t sdl_window_id, Window* window) {
  windows_.push_back({sdl_window_id, window});
}

void SDLWindowedAppContext::UnregisterWindow(std::uint32_t sdl_window_id) {
  std::erase_if(windows_, [&](const WindowEntry& e) { return e.id == sdl_window_id; });
}

void SDLWindowedAppContext::Dispatch(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  if (event.type == wake_event_type_) return;  // only wakes the loop
  if (event.type == SDL_QUIT) {
    // The session (or a signal) asks the program to end: close the windows;
    // with none, quit the loop.
    if (windows_.empty()) {
      QuitFromUIThread();
      return;
    }
    // Iterates over a copy because a close request may unregister its window and change windows_.
    auto copy = windows_;
    for (const auto& entry : copy) entry.window->HandleCloseRequest();
    return;
  }
  std::uint32_t id = 0;
  switch (event.type) {
    case SDL_WINDOWEVENT: id = event.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = event.key.windowID; break;
    case SDL_TEXTINPUT: id = event.text.windowID; break;
    case SDL_MOUSEMOTION: id = event.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = event.button.windowID; break;
    case SDL_MOUSEWHEEL: id = event.wheel.windowID; break;
    case SDL_DROPFILE: id = event.drop.windowID; break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: id = event.tfinger.windowID; break;
    default: return;
  }
  for (const auto& entry : windows_) {
    if (entry.id == id) {
      entry.window->HandleEvent(event);
      return;
    }
  }
  // Dropped file names are SDL's to free whoever handles them.
  if (event.type == SDL_DROPFILE) SDL_free(event.drop.file);
}

void SDLWindowedAppContext::PumpOnce() {
  SDL_Event event;
  while (!HasQuitFromUIThread() && SDL_PollEvent(&event)) Dispatch(&event);
  ExecutePendingFunctionsFromUIThread();
}

int SDLWindowedAppContext::RunMainMessageLoop() {
  while (!HasQuitFromUIThread()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, NextTimedDelayMs())) {
      Dispatch(&event);
      while (!HasQuitFromUIThread() && SDL_PollEvent(&event)) Dispatch(&event);
    }
    // On a quit, functions still queued are not run here.
    if (HasQuitFromUIThread()) break;
    ExecutePendingFunctionsFromUIThread();
  }
  return 0;
}

}  // namespace rex::ui
