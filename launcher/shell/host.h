// The window-system side of the shell, behind the application core: the
// GTK/WebKit host, or the headless one that tests and tools use.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/app.h"

namespace tolva::shell {

enum class WindowRequest { show, hide, focus, minimize, unminimize, close };
enum class WindowQuery { minimized, focused, visible };

class Host {
 public:
  virtual ~Host() = default;
  // Every member may be called from any thread.
  virtual Result<> deliver(std::string_view event, const std::string& payload_json, bool has_payload) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<> create_window(const WindowOptions& options) = 0;
  virtual void request(std::string_view label, WindowRequest request) = 0;
  virtual Result<bool> query(std::string_view label, WindowQuery query) = 0;
  virtual void on_window_event(std::string_view label, std::function<void(WindowEvent)> handler) = 0;
  // The desktop's own dialogs and opener.
  virtual DialogAnswer file_dialog(DialogKind kind, const DialogOptions& options) = 0;
  virtual Result<bool> message_dialog(const std::string& text, const MessageOptions& options) = 0;
  virtual Result<> open_uri(const std::string& url) = 0;
  // Closes every window and then, on the window system's thread before its
  // loop can end (closing the last window ends it), replaces the program
  // with `exec`, which does not return.
  virtual void close_all_then(const std::function<void()>& exec) = 0;
};

class AppCore {
 public:
  AppCore(Builder builder, Context context);

  const Context context;
  std::unique_ptr<Host> host;

  // One call from a page, on the delivering (main) thread: checks the caller,
  // then runs a built-in operation or hands the call to the dispatcher.
  void handle_call(std::string name, nlohmann::json args, Caller caller, AnswerSink sink);
  // A qualifying link click in a page.
  void handle_link(const std::string& url, const Caller& caller);
  Result<> run_setup();

  Result<> emit(std::string_view event, const nlohmann::ordered_json& payload);
  std::uint64_t listen(std::string event, Listener listener);
  void unlisten(std::uint64_t id);

  std::shared_ptr<void> find_state(std::type_index type) const;
  Result<std::filesystem::path> app_data_dir() const;
  DialogProvider* dialog_provider() const { return dialogs_.get(); }
  Result<> open(const std::string& url);
  void restart();
  void set_restart_program(std::filesystem::path program);
  Tasks& tasks() { return tasks_; }
  Result<Updater> updater() const;
  bool intercepts_links() const { return intercept_links_; }
  std::shared_ptr<AppCore> self() { return self_.lock(); }
  void set_self(const std::shared_ptr<AppCore>& me) { self_ = me; }

 private:
  void builtin(CommandCall call);

  std::weak_ptr<AppCore> self_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  SetupHook setup_;
  Dispatcher dispatcher_;
  std::shared_ptr<DialogProvider> dialogs_;
  OpenHandler open_handler_;
  RestartHandler restart_handler_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::filesystem::path> program_;
  bool updater_facility_;
  bool intercept_links_;
  Tasks tasks_;

  std::mutex mutex_;
  std::uint64_t next_listener_ = 1;
  std::vector<std::tuple<std::uint64_t, std::string, Listener>> listeners_;
  std::filesystem::path restart_program_;
  std::vector<std::string> restart_args_;
};

// Ends a finished application's core, or, while tasks still hold it, keeps
// it alive until the process ends: it must never be destroyed on one of its
// own workers.
void retire(std::shared_ptr<AppCore> core);

}  // namespace tolva::shell
