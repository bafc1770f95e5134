// The desktop application shell: a builder that registers facilities,
// managed state, a set-up hook and a command dispatcher; `run`, which owns the
// main thread until the event loop ends; and the application handle that
// everything else holds. Every window-system call runs on the main loop;
// the handle may be used from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command.h"
#include "shell/context.h"
#include "shell/result.h"
#include "shell/tasks.h"
#include "shell/updater.h"

namespace tolva::shell {

class AppCore;
class App;

enum class WindowEvent { close_requested };

// A window by label. Requests from worker threads are queued to the main
// loop in order and the sender does not wait, except the queries.
class Window {
 public:
  const std::string& label() const { return label_; }
  void show() const;
  void hide() const;
  void set_focus() const;
  void minimize() const;
  void unminimize() const;
  void close() const;  // close-requested handlers run first
  Result<bool> is_minimized() const;
  Result<bool> is_focused() const;
  Result<bool> is_visible() const;
  void on_window_event(std::function<void(WindowEvent)> handler) const;

 private:
  friend class App;
  Window(std::shared_ptr<AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  std::shared_ptr<AppCore> core_;
  std::string label_;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::vector<FileFilter> filters;
  std::optional<std::string> file_name;  // suggested name of a save dialog
  std::optional<std::filesystem::path> start_dir;
  std::optional<std::string> title;
};

enum class DialogKind { pick_file, pick_folder, save_file };
enum class MessageLevel { info, warning, error };

struct MessageOptions {
  std::optional<std::string> title;
  MessageLevel level = MessageLevel::info;
  bool cancel = false;  // an OK and a Cancel button
};

// A chosen item: a local path, or an address that is not one.
class FileItem {
 public:
  static FileItem path(std::filesystem::path p);
  static FileItem uri(std::string u);
  // None: the item is not a local path. An error: it could not be converted.
  Result<std::optional<std::filesystem::path>> local_path() const;
  const std::string& text() const { return text_; }

 private:
  bool is_path_ = false;
  std::string text_;
};

using DialogAnswer = Result<std::optional<FileItem>>;  // none: cancelled

// Where dialogs come from: the desktop's, or scripted ones in tests.
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual DialogAnswer file(DialogKind kind, const DialogOptions& options) = 0;
  virtual Result<bool> message(const std::string& text, const MessageOptions& options) = 0;
};

// Dialogs in their blocking form: called from a worker thread, which waits
// for the answer while the dialog runs on the main loop.
class Dialogs {
 public:
  DialogAnswer pick_file(const DialogOptions& options = {}) const;
  DialogAnswer pick_folder(const DialogOptions& options = {}) const;
  DialogAnswer save_file(const DialogOptions& options = {}) const;
  Result<bool> message(const std::string& text, const MessageOptions& options = {}) const;

 private:
  friend class App;
  explicit Dialogs(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

// Opens addresses in the desktop's default application; does not wait for it.
class Opener {
 public:
  Result<> open(const std::string& url) const;

 private:
  friend class App;
  explicit Opener(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

using OpenHandler = std::function<Result<>(const std::string& url)>;
using RestartHandler = std::function<void(const std::filesystem::path& program, const std::vector<std::string>& args)>;
using Listener = std::function<void(const nlohmann::ordered_json& payload)>;

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(find_state(typeid(T)));
  }

  // To every page's listeners of `name`, then to in-process listeners.
  // A null payload reaches pages as no argument.
  Result<> emit(std::string_view name, const nlohmann::ordered_json& payload) const;
  std::uint64_t listen(std::string name, Listener listener) const;
  void unlisten(std::uint64_t id) const;

  std::optional<Window> window(std::string_view label) const;
  Result<Window> create_window(WindowOptions options) const;

  Result<std::filesystem::path> app_data_dir() const;
  std::optional<std::filesystem::path> resource_dir() const;
  const PackageInfo& package() const;
  const Context& context() const;

  Dialogs dialogs() const { return Dialogs(core_); }
  Opener opener() const { return Opener(core_); }
  Tasks& tasks() const;
  // A fresh updater facility set up from the context's "updater" settings;
  // an error text when the facility is not registered or cannot be set up.
  Result<Updater> updater() const;

  // Closes the windows, flushes the logs and starts the program again with
  // the same arguments; never returns, unless a test's restart handler does.
  void restart() const;
  // The program that restart() starts (the new one after an install).
  void set_restart_program(std::filesystem::path program) const;

  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<void> find_state(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

using SetupHook = std::function<Result<>(App&)>;
// Returns false when the command is unknown; the shell then rejects with
// "Command NAME not found". A handler moves the call out to answer later.
using Dispatcher = std::function<bool(CommandCall& call)>;

class Builder {
 public:
  Builder() = default;

  // Facilities, in registration order.
  Builder& dialogs();
  Builder& updater();
  Builder& opener(bool intercept_links = true);
  const std::vector<std::string>& facilities() const { return facilities_; }
  bool intercepts_links() const { return intercept_links_; }

  // One object a type; a second registration of a type keeps the first.
  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    state_.try_emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(object)));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& dispatcher(Dispatcher dispatcher);

  // Test seams: scripted dialogs, a recording opener and restart, a clock,
  // a data folder.
  Builder& dialog_provider(std::shared_ptr<DialogProvider> provider);
  Builder& open_handler(OpenHandler handler);
  Builder& restart_handler(RestartHandler handler);
  Builder& clock(std::shared_ptr<Clock> clock);
  Builder& data_dir(std::filesystem::path dir);
  // The installed program that an update replaces (the running one otherwise).
  Builder& program(std::filesystem::path path);

 private:
  friend class AppCore;
  std::vector<std::string> facilities_;
  bool intercept_links_ = false;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  SetupHook setup_;
  Dispatcher dispatcher_;
  std::shared_ptr<DialogProvider> dialog_provider_;
  OpenHandler open_handler_;
  RestartHandler restart_handler_;
  std::shared_ptr<Clock> clock_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::filesystem::path> program_;
};

// Builds the application, creates the declared windows, calls the set-up
// hook once and runs the event loop on this thread until it ends.
Result<> run(Builder builder, Context context);

}  // namespace tolva::shell
