/*
 * Runs the application core against window records in memory. HeadlessShell builds the core, gives
 * it a HeadlessHost, creates the declared windows and then runs the set-up hook; after that, calls
 * enter through invoke and their effects on the host are read back as copies. One mutex in the
 * host guards its records, and the shell's accessors take the same one. Window handlers and the
 * closing callback run with it released, so they may call the host again.
 */
#include "shell/headless.h"

#include <future>
#include <mutex>

#include "shell/host.h"

namespace tolva::shell {

class HeadlessHost final : public Host {
 public:
  Result<> deliver(std::string_view event, const std::string& payload, bool has_payload) override {
    std::lock_guard lock(mutex_);
    // The payload has to be valid JSON, since this parse throws on anything else. An event without
    // a payload is recorded as null, and the ordered type keeps the keys as they were sent.
    events_.emplace_back(std::string(event), has_payload ? nlohmann::ordered_json::parse(payload) : nlohmann::ordered_json());
    return {};
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return find(label) != nullptr;
  }
  Result<> create_window(const WindowOptions& o) override {
    std::lock_guard lock(mutex_);
    if (find(o.label)) return fail("a window labelled " + o.label + " already exists");
    // A hidden window starts unfocused whatever its options ask: visible=false with focus=true is
    // recorded as focused=false.
    windows_.push_back(WindowRecord{o.label, o.visible, false, o.visible && o.focus, {}});
    return {};
  }
  void request(std::string_view label, WindowRequest r) override {
    // Handlers are copied out under the lock and called after it is released: one that calls the
    // host again would otherwise lock a mutex this thread already holds.
    std::vector<std::function<void(WindowEvent)>> notify;
    {
      std::lock_guard lock(mutex_);
      auto* w = find(label);
      if (!w) return;
      // Indexed by the enum's value, so the order must match WindowRequest: focus is 2 and gives
      // "focus". A new request needs its name at the same place.
      static constexpr const char* kNames[] = {"show", "hide", "focus", "minimize", "unminimize", "close"};
      w->requests.push_back(kNames[int(r)]);
      switch (r) {
        case WindowRequest::show: w->visible = true; break;
        case WindowRequest::hide: w->visible = false; break;
        // Focus is not taken from the other windows, so several records can be focused at once.
        case WindowRequest::focus: w->focused = true; break;
        case WindowRequest::minimize: w->minimized = true; break;
        case WindowRequest::unminimize: w->minimized = false; break;
        case WindowRequest::close:
          // The lookup makes an empty list for a label without handlers, so closing such a window
          // notifies nobody. The handlers go with the window, and a later one of the same label
          // starts without them. The record goes too, with its request list, so a close shows as a
          // missing window.
          notify = handlers_[std::string(label)];
          handlers_.erase(std::string(label));
          std::erase_if(windows_, [&](const WindowRecord& x) { return x.label == label; });
          break;
      }
    }
    for (auto& h : notify) h(WindowEvent::close_requested);
  }
  Result<bool> query(std::string_view label, WindowQuery q) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (!w) return fail("no window labelled " + std::string(label));
    return q == WindowQuery::minimized ? w->minimized : q == WindowQuery::focused ? w->focused : w->visible;
  }
  void on_window_event(std::string_view label, std::function<void(WindowEvent)> handler) override {
    std::lock_guard lock(mutex_);
    // Handlers are kept by label, not in the window's record, so one may be added before its
    // window exists.
    handlers_[std::string(label)].push_back(std::move(handler));
  }
  DialogAnswer file_dialog(DialogKind, const DialogOptions&) override {
    return fail("no desktop dialogs in a headless shell");
  }
  Result<bool> message_dialog(const std::string&, const MessageOptions&) override {
    return fail("no desktop dialogs in a headless shell");
  }
  Result<> open_uri(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return {};
  }
  // Unlike a close request, this calls no window handlers. The lock is released before `exec`,
  // which may use the host itself.
  void close_all_then(const std::function<void()>& exec) override {
    {
      std::lock_guard lock(mutex_);
      windows_.clear();
    }
    exec();
  }

  // The caller must hold mutex_. The pointer is good until windows_ next grows or shrinks, so it
  // must not be kept past the lock.
  WindowRecord* find(std::string_view label) {
    for (auto& w : windows_)
      if (w.label == label) return &w;
    return nullptr;
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
  std::vector<WindowRecord> windows_;
  std::map<std::string, std::vector<std::function<void(WindowEvent)>>> handlers_;
  std::vector<std::string> opened_;
};

HeadlessShell::HeadlessShell(Builder builder, Context context) {
  core_ = std::make_shared<AppCore>(std::move(builder), std::move(context));
  // The core keeps a weak pointer to itself, which must be set before the set-up hook can ask for
  // it through self().
  core_->set_self(core_);
  auto host = std::make_unique<HeadlessHost>();
  // The plain pointer is taken before ownership moves to the core; it stays usable as long as the
  // core lives.
  host_ = host.get();
  core_->host = std::move(host);
  for (const auto& w : core_->context.windows) {
    // The first window that cannot be made, such as a second one with the same label, ends
    // construction: setup_ holds the error and the set-up hook does not run.
    if (auto made = host_->create_window(w); !made) {
      setup_ = fail(made.error());
      return;
    }
  }
  setup_ = core_->run_setup();
}

HeadlessShell::~HeadlessShell() { retire(std::move(core_)); }

App HeadlessShell::app() const { return App(core_); }

Result<Answer> HeadlessShell::invoke(std::string name, nlohmann::json args, std::string window,
                                     std::chrono::milliseconds limit) {
  // Shared with the sink, which may answer after this call has given up. The sink must answer
  // once, as a second set_value throws.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  Caller caller{window, window, std::string(kOriginPrefix) + "index.html", true};
  core_->handle_call(std::move(name), std::move(args), std::move(caller), [promise](bool ok, std::string json) {
    promise->set_value(Answer{ok, nlohmann::json::parse(json, nullptr, false)});
  });
  // The limit counts from here, so time spent inside handle_call on this thread is not part of it.
  if (future.wait_for(limit) != std::future_status::ready) return fail("the command did not answer in time");
  return future.get();
}

std::vector<std::pair<std::string, nlohmann::ordered_json>> HeadlessShell::events() const {
  std::lock_guard lock(host_->mutex_);
  return host_->events_;
}

std::vector<std::string> HeadlessShell::opened() const {
  std::lock_guard lock(host_->mutex_);
  return host_->opened_;
}

std::vector<WindowRecord> HeadlessShell::windows() const {
  std::lock_guard lock(host_->mutex_);
  return host_->windows_;
}

// Changes the state as a user would, without adding to the window's requests; an unknown label is
// ignored.
void HeadlessShell::set_window_state(const std::string& label, bool minimized, bool focused) {
  std::lock_guard lock(host_->mutex_);
  if (auto* w = host_->find(label)) {
    w->minimized = minimized;
    w->focused = focused;
  }
}

}  // namespace tolva::shell
