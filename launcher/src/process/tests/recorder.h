// Recording stand-ins for the launcher's pages and windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/events.h"
#include "testing/deadline.h"

namespace tolva::runtime::testing {

struct Event {
  std::string name;
  nlohmann::ordered_json payload;
};

// Events in the order they arrived, from any thread.
class EventLog {
 public:
  // Callable from several threads at once. The lock is dropped before the notify, so a woken
  // waiter can take the mutex straight away.
  void add(std::string name, nlohmann::ordered_json payload) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::move(name), std::move(payload)});
    }
    changed_.notify_all();
  }

  // Hands out a copy taken under the lock, so a caller can walk it while relay threads go on
  // appending.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits on the arrivals themselves; the limit only stops a broken test.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                std::chrono::seconds limit = std::chrono::seconds(30)) const {
    // The predicate runs with mutex_ held. It must look at the vector it is given and not call
    // events(), lines() or names(), which would lock the same non-recursive mutex again.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, tolva::testing::Scaled(limit), [&] { return done(events_); });
  }
  // Counts from the start of the log, not from the call. A test that plays a second game on the
  // same log has to wait for 2, since 1 is already met by the first end.
  bool wait_for_count(const std::string& name, std::size_t count) const {
    return wait_for([&](const std::vector<Event>& events) {
      std::size_t n = 0;
      for (const auto& e : events) n += e.name == name;
      return n >= count;
    });
  }
  bool wait_for_exit() const { return wait_for_count("game-exit", 1); }

  // The lines of one stream, in order.
  std::vector<std::string> lines(const std::string& stream) const {
    std::vector<std::string> out;
    // The name is tested first because a game-restart payload is null and has no "stream" to look
    // up.
    for (const auto& e : events())
      if (e.name == "game-output" && e.payload["stream"] == stream) out.push_back(e.payload["line"]);
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// The supervisor's sink, recording as the launcher's events would be named.
class Recorder final : public GameEvents {
 public:
  void exit(const ExitInfo& info) override { log.add("game-exit", info); }
  void output(OutputLine line) override { log.add("game-output", line); }
  void restart() override { log.add("game-restart", nullptr); }
  EventLog log;
};

struct WindowState {
  bool minimized = false;
  // When false, is_minimized() answers with an error instead of a state.
  bool readable = true;
  std::vector<std::string> requests;
};

// App's methods are const, so the log and the lock are mutable and the window state is reached
// through a const_cast. That is allowed only while the FakeApp object itself was not created
// const.
class FakeApp final : public App {
 public:
  std::expected<void, std::string> emit(std::string_view name, const nlohmann::ordered_json& payload) const override {
    // Recorded before the refusal, so a test with refuse_events set still sees what was attempted.
    log.add(std::string(name), payload);
    if (refuse_events) return std::unexpected(std::string("the window is closed"));
    return {};
  }

  std::unique_ptr<Window> window(std::string_view label) const override {
    if (label != "main" || !has_main) return nullptr;
    // Each call makes a new handle onto the one shared state. The handle keeps just a reference,
    // so the app has to outlive it.
    return std::make_unique<FakeWindow>(const_cast<FakeApp&>(*this));
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return main.requests;
  }
  bool minimized() const {
    std::lock_guard lock(mutex_);
    return main.minimized;
  }
  // The end of a game restores the window after its event is sent.
  bool wait_window(const std::function<bool(const WindowState&)>& done,
                   std::chrono::seconds limit = std::chrono::seconds(30)) const {
    // As in EventLog, the predicate runs under the lock and must use the state passed in, not
    // requests() or minimized().
    std::unique_lock lock(mutex_);
    return window_changed_.wait_for(lock, limit, [&] { return done(main); });
  }
  // Leaves the requests list alone, so a state set by the test is not mistaken for something the
  // launcher asked for.
  void set_minimized(bool minimized) {
    std::lock_guard lock(mutex_);
    main.minimized = minimized;
  }
  void set_readable(bool readable) {
    std::lock_guard lock(mutex_);
    main.readable = readable;
  }

  mutable EventLog log;
  bool has_main = true;
  bool refuse_events = false;

 private:
  class FakeWindow final : public Window {
   public:
    explicit FakeWindow(FakeApp& app) : app_(app) {}
    std::expected<bool, std::string> is_minimized() const override {
      std::lock_guard lock(app_.mutex_);
      if (!app_.main.readable) return std::unexpected(std::string("no state"));
      return app_.main.minimized;
    }
    void minimize() const override { request("minimize", true); }
    void unminimize() const override { request("unminimize", false); }
    // Focus passes no minimized value, so it is listed as a request and the window state stays as
    // it was.
    void set_focus() const override { request("focus", std::nullopt); }

   private:
    // The request and the state it causes change under one lock, so a waiter cannot see one
    // without the other.
    void request(std::string what, std::optional<bool> minimized) const {
      {
        std::lock_guard lock(app_.mutex_);
        app_.main.requests.push_back(std::move(what));
        if (minimized) app_.main.minimized = *minimized;
      }
      app_.window_changed_.notify_all();
    }
    FakeApp& app_;
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable window_changed_;
  WindowState main;
};

}  // namespace tolva::runtime::testing
