// The GTK host's state, shared by the files that make it up: gtk_host.cpp
// (windows, pages and their calls) and gtk_dialogs.cpp (file drops, dialogs
// and the opener). What touches a widget or a web view runs on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/context.h"
#include "shell/host.h"

namespace tolva::shell::gtk {

inline constexpr std::chrono::milliseconds kWindowAnswerLimit{10000};

inline bool own_url(std::string_view url) { return url.starts_with(kOriginPrefix); }

inline std::string view_url(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

class GtkHost;
struct MessageTurn;

// A sender's answer; a job dropped because the loop ended answers that.
template <class T>
T answer_of(std::future<T>& future) {
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail("the shell has stopped");
  }
}

struct Win {
  GtkHost* host = nullptr;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool minimized = false;
  bool loaded = false;           // the page's last load has finished
  bool shown_first = false;      // ...and, on screen, has painted its first frame (or could not)
  bool load_pending = false;     // a declared window's page waits for the pages the set-up hook opened
  bool foreign_allowed = false;  // test hook: one page that bypasses the origin rule
  struct {
    bool active = false, entered = false, dropping = false;
    int x = 0, y = 0;
    std::vector<std::string> paths;
  } drag;  // a drag of files from another program over the page
  std::vector<std::function<void(WindowEvent)>> handlers;
};

struct DialogWait {
  std::promise<DialogAnswer> file;
  std::promise<Result<bool>> message;
  bool is_message = false;
  GObject* dialog = nullptr;
};

class GtkHost final : public Host {
 public:
  explicit GtkHost(AppCore& core);
  ~GtkHost() override;

  Result<> deliver(std::string_view event, const std::string& payload, bool has_payload) override;
  bool has_window(std::string_view label) override;
  Result<> create_window(const WindowOptions& options) override;
  // The declared windows: made before the set-up hook, their pages opened after
  // it and loaded once the pages it opened (the update check's) have loaded and
  // painted, so that those, small and shown at once, load and paint first.
  Result<> create_declared_window(const WindowOptions& options);
  void open_pending_pages();
  void request(std::string_view label, WindowRequest request) override;
  Result<bool> query(std::string_view label, WindowQuery query) override;
  void on_window_event(std::string_view label, std::function<void(WindowEvent)> handler) override;
  DialogAnswer file_dialog(DialogKind kind, const DialogOptions& options) override;
  Result<bool> message_dialog(const std::string& text, const MessageOptions& options) override;
  Result<> open_uri(const std::string& url) override;
  void close_all_then(const std::function<void()>& exec) override;
  // The start's windows, the set-up hook and the declared pages' opening.
  Result<> start();
  // Gives up the single-instance name on the session bus.
  void release_name();

  // Queues `fn` to the main loop, in order; dropped once the loop has ended.
  void post(std::function<void()> fn);
  // Runs `fn` on the main loop and waits for its answer.
  template <class T>
  Result<T> call(std::function<Result<T>()> fn, std::optional<std::chrono::milliseconds> limit = kWindowAnswerLimit);
  bool on_main() const { return std::this_thread::get_id() == main_; }
  void stop();
  Win* find(std::string_view label);
  // The running application and its id on the session bus.
  void set_application(GApplication* application, std::string id) {
    application_ = application;
    instance_id_ = std::move(id);
  }
  // A second start's request: the window the player sees comes to the front.
  void bring_forward();
  AppCore& core() { return core_; }

 private:
  Result<> build_window(const WindowOptions& o, bool load_now);
  void load_page(Win* w, std::int64_t opened_at_ms);
  // Loads the declared pages once no page the set-up hook opened is still loading or painting.
  void load_pending_pages();
  // Notes a loaded page's first frame, then looks at the pending pages: one
  // loading beside it in their one web process would hold that frame back.
  void after_first_frame(Win* w);
  void destroyed(Win* w);
  // The window a dialog belongs to: the active one, else "main".
  GtkWindow* parent_window();
  Caller caller_of(Win* w);
  // Answers a page's call: a reply while its message is handled, a script call after.
  void answer(const std::shared_ptr<MessageTurn>& turn, bool ok, const std::string& json);
  // Registers a shown dialog; `finish` answers its wait when the user responds.
  void watch(GObject* dialog, std::shared_ptr<DialogWait> wait, void (*finish)(GObject*, int, DialogWait&));

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, Win*);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, Win*);
  static gboolean on_delete(GtkWidget*, GdkEvent*, Win*);
  static void on_destroy(GtkWidget*, Win*);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, Win*);
  static void on_scheme(WebKitURISchemeRequest*, gpointer);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time, Win*);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, Win*);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time, Win*);
  static void on_drag_data(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*, guint info, guint time,
                           Win*);
  static void emit_drag(Win* w, const char* type);

  AppCore& core_;
  std::thread::id main_;
  WebKitWebContext* web_ = nullptr;
  std::map<std::string, std::unique_ptr<Win>, std::less<>> windows_;  // main thread only
  std::set<std::shared_ptr<DialogWait>> dialogs_;                     // main thread only
  std::mutex mutex_;                                                  // guards the two below
  std::set<std::string, std::less<>> labels_;
  bool stopped_ = false;
  GApplication* application_ = nullptr;
  std::string instance_id_;
  std::int64_t pending_opened_at_ = 0;  // when the declared pages were opened; main thread only
  bool starting_ = false;               // the start's windows are being made; main thread only
};

template <class T>
Result<T> GtkHost::call(std::function<Result<T>()> fn, std::optional<std::chrono::milliseconds> limit) {
  if (on_main()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (limit && future.wait_for(*limit) != std::future_status::ready) return fail("the window system did not answer");
  return answer_of(future);
}

}  // namespace tolva::shell::gtk
