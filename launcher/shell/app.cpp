/*
 * Carries calls from the pages into the program and events back out. A page's call enters at
 * AppCore::handle_call, which checks the caller and then picks a built-in operation or the
 * application's dispatcher; each call is to be answered once, possibly later from a worker. App,
 * Window, Dialogs and Opener are light handles that share one AppCore and forward to it or to its
 * host, which does the window and dialog work. The core's mutex guards the listeners and the
 * program to restart, and is released before outside code runs.
 */
#include "shell/app.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <spdlog/spdlog.h>
#include <unistd.h>

#include "common/utf8.h"
#include "shell/host.h"
#include "shell/paths.h"

namespace tolva::shell {
namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kLinkSchemes[] = {"http:", "https:", "mailto:", "tel:"};

// A dot alone decides: "window.minimize" goes to the built-in operations, "save_game" to the
// dispatcher. An application command with a dot in its name would therefore never reach the
// dispatcher.
bool is_builtin(std::string_view name) { return name.find('.') != std::string_view::npos; }

// The facilities of the desktop platform's operations ("window.close"); a
// dotted name of any other is no operation, and is refused as unknown, not as forbidden.
constexpr std::string_view kFacilities[] = {"app",  "dialog", "event",     "image", "log",     "menu",   "opener",
                                            "path", "resources", "tray", "updater", "webview", "window"};
bool is_operation(std::string_view name) {
  // Only the part before the first dot is compared, so "window.anything" counts as an operation
  // even where builtin() has no branch for it and answers that it is not supported.
  return std::ranges::find(kFacilities, name.substr(0, name.find('.'))) != std::end(kFacilities);
}

DialogOptions dialog_options(const nlohmann::json& args) {
  DialogOptions o;
  if (auto it = args.find("filters"); it != args.end() && it->is_array()) {
    for (const auto& f : *it) {
      FileFilter filter;
      filter.name = f.value("name", "");
      for (const auto& e : f.value("extensions", nlohmann::json::array()))
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      o.filters.push_back(std::move(filter));
    }
  }
  // The default path may name a file or a folder. "/home/ada/notes.txt" gives the file name
  // "notes.txt" and the start folder "/home/ada"; an existing folder, or a path ending in a slash,
  // becomes the start folder whole; a bare "notes.txt" sets no start folder.
  if (auto it = args.find("defaultPath"); it != args.end() && it->is_string()) {
    fs::path p = it->get<std::string>();
    if (p.has_filename() && !fs::is_directory(p)) {
      o.file_name = p.filename().string();
      if (p.has_parent_path()) o.start_dir = p.parent_path();
    } else {
      o.start_dir = p;
    }
  }
  if (auto it = args.find("title"); it != args.end() && it->is_string()) o.title = it->get<std::string>();
  return o;
}

// Answers null both for a failed dialog and for one where nothing was picked, so the caller has to
// reject failures first. An item with no local path is given as its text.
ordered_json item_json(const DialogAnswer& answer) {
  if (!answer || !*answer) return nullptr;
  auto path = (*answer)->local_path();
  // A file name on Linux can hold bytes that are not UTF-8, which JSON text cannot carry.
  if (path && *path) return common::lossy_utf8(path->value().string());
  return (*answer)->text();
}

std::vector<std::shared_ptr<AppCore>>* graveyard() {
  static auto* cores = new std::vector<std::shared_ptr<AppCore>>;  // never freed on purpose
  return cores;
}

}  // namespace

// Takes over the caller's reference. A core that something else still holds is parked for the life
// of the process: a running task can own one through its App, and if that were the last reference
// the core would end on the very worker its end has to join.
void retire(std::shared_ptr<AppCore> core) {
  if (core.use_count() == 1) return;  // nothing holds it: it ends here, its idle workers joined
  static std::mutex m;
  std::lock_guard lock(m);
  graveyard()->push_back(std::move(core));
}

// --- Builder ---

Builder& Builder::dialogs() { facilities_.push_back("dialog"); return *this; }
// The AppCore constructor looks for this name; without it AppCore::updater() fails before it looks
// at any settings.
Builder& Builder::updater() { facilities_.push_back("updater"); return *this; }
Builder& Builder::opener(bool intercept_links) {
  facilities_.push_back("opener");
  intercept_links_ = intercept_links;
  return *this;
}
// From here on a second call to the same setter replaces the first value, whereas the facility
// names above add up.
Builder& Builder::setup(SetupHook hook) { setup_ = std::move(hook); return *this; }
Builder& Builder::dispatcher(Dispatcher d) { dispatcher_ = std::move(d); return *this; }
Builder& Builder::dialog_provider(std::shared_ptr<DialogProvider> p) { dialog_provider_ = std::move(p); return *this; }
Builder& Builder::open_handler(OpenHandler h) { open_handler_ = std::move(h); return *this; }
Builder& Builder::restart_handler(RestartHandler h) { restart_handler_ = std::move(h); return *this; }
Builder& Builder::clock(std::shared_ptr<Clock> c) { clock_ = std::move(c); return *this; }
Builder& Builder::data_dir(fs::path dir) { data_dir_ = std::move(dir); return *this; }
Builder& Builder::program(fs::path path) { program_ = std::move(path); return *this; }

// --- AppCore ---

AppCore::AppCore(Builder b, Context c)
    : context(std::move(c)), state_(std::move(b.state_)), setup_(std::move(b.setup_)),
      dispatcher_(std::move(b.dispatcher_)), dialogs_(std::move(b.dialog_provider_)),
      open_handler_(std::move(b.open_handler_)), restart_handler_(std::move(b.restart_handler_)),
      data_dir_(std::move(b.data_dir_)), program_(std::move(b.program_)),
      updater_facility_(std::find(b.facilities_.begin(), b.facilities_.end(), "updater") != b.facilities_.end()),
      intercept_links_(b.intercept_links_), tasks_(std::move(b.clock_)) {
  // Both are read once, at construction. set_restart_program can put another program in place
  // later, but the arguments stay these. If the executable cannot be found, the program stays
  // empty until it is set.
  if (auto exe = current_exe()) restart_program_ = *exe;
  restart_args_ = current_args();
}

// Having no hook counts as success. The App given to the hook is a local, so a hook that starts
// work outliving it must copy the App, not keep the reference.
Result<> AppCore::run_setup() {
  if (!setup_) return {};
  App app(self());
  return setup_(app);
}

void AppCore::handle_call(std::string name, nlohmann::json args, Caller caller, AnswerSink sink) {
  CommandCall call(std::move(name), std::move(args), std::move(caller), std::move(sink));
  // The caller is checked before the name is looked at, so a foreign origin or a window the host
  // does not know gets the same refusal for any command, existing or not.
  if (!call.caller().own_origin || !host->has_window(call.caller().window)) {
    call.reject(not_allowed_text(call.name()));
    return;
  }
  if (is_builtin(call.name())) {
    // With no grants function every built-in is refused. An ungranted "window.close" is answered
    // as not allowed, an ungranted "foo.bar" as not found.
    if (!context.grants || !context.grants(call.name(), call.caller())) {
      call.reject(is_operation(call.name()) ? not_allowed_text(call.name()) : not_found_text(call.name()));
      return;
    }
    builtin(std::move(call));
    return;
  }
  bool handled = false;
  // An exception must not escape into whatever delivered the call. `handled` then stays false, and
  // the check below rejects the call unless the command had already answered it.
  try {
    handled = dispatcher_ && dispatcher_(call);
  } catch (...) {
    spdlog::error("command {} ended by an exception: {}", call.name(), exception_text(std::current_exception()));
  }
  // A dispatcher that returns true has taken on the duty to answer, perhaps later, so nothing is
  // sent for it here.
  if (!handled && !call.answered()) call.reject(not_found_text(call.name()));
}

// Expects a call that handle_call has already checked against the grants; it makes no check of its
// own. A granted name that matches no branch falls through to the rejection at the end.
void AppCore::builtin(CommandCall call) {
  const std::string op = call.name();
  const auto& pkg = context.package;
  if (op == "app.name") return call.resolve(pkg.name);
  if (op == "app.version") return call.resolve(pkg.version);
  if (op == "app.identifier") return call.resolve(pkg.identifier);
  if (op == "app.shell_version") return call.resolve(TOLVA_SHELL_VERSION);
  if (op == "event.listen") {
    auto event = call.arg<std::string>("event");
    auto id = call.arg<std::uint64_t>("handler");
    if (!event) return call.reject(event.error());
    if (!id) return call.reject(id.error());
    // A page's handler is not added to `listeners_`: its number is handed back, and events leave
    // through the host in emit(). That is why event.unlisten below has nothing to remove.
    return call.resolve(*id);
  }
  if (op == "event.unlisten") return call.resolve(nullptr);
  if (op == "event.emit" || op == "event.emit_to") {
    auto event = call.arg<std::string>("event");
    if (!event) return call.reject(event.error());
    // A missing payload becomes null, which emit() reports to the host as an event without one.
    auto payload = call.args().value("payload", nlohmann::json());
    if (auto sent = emit(*event, payload); !sent) return call.reject(sent.error());
    return call.resolve(nullptr);
  }
  if (op == "window.minimize") {
    host->request(call.caller().window, WindowRequest::minimize);
    return call.resolve(nullptr);
  }
  if (op == "opener.open_url") {
    auto url = call.arg<std::string>("url");
    if (!url) return call.reject(url.error());
    if (auto opened = open(*url); !opened) return call.reject(opened.error());
    return call.resolve(nullptr);
  }
  if (op == "dialog.open" || op == "dialog.save" || op == "dialog.message") {
    // Dialogs wait on a worker, never on the main loop.
    App app(self());
    // The task owns the call and a copy of App, so both outlive this function and the core cannot
    // end while the dialog is open. `call` is moved from here on, hence the plain return after it.
    tasks_.spawn([app, call = std::move(call)]() mutable {
      const auto& args = call.args();
      auto dialogs = app.dialogs();
      if (call.name() == "dialog.message") {
        MessageOptions o;
        if (auto t = args.find("title"); t != args.end() && t->is_string()) o.title = t->get<std::string>();
        auto kind = args.value("kind", "info");
        // An unknown kind is shown as info.
        o.level = kind == "warning" ? MessageLevel::warning : kind == "error" ? MessageLevel::error : MessageLevel::info;
        o.cancel = args.value("buttons", "") == "OkCancel";
        auto answer = dialogs.message(args.value("message", ""), o);
        // A false answer still resolves; only a dialog that failed rejects.
        return answer ? call.resolve(*answer) : call.reject(answer.error());
      }
      auto o = dialog_options(args);
      DialogAnswer answer = call.name() == "dialog.save"        ? dialogs.save_file(o)
                            : args.value("directory", false) ? dialogs.pick_folder(o)
                                                             : dialogs.pick_file(o);
      // This has to come before item_json, which would turn the failure into null, the same as
      // picking nothing.
      if (!answer) return call.reject(answer.error());
      call.resolve(item_json(answer));
    });
    return;
  }
  call.reject(not_supported_text(op));
}

void AppCore::handle_link(const std::string& url, const Caller& caller) {
  if (!intercept_links_ || !caller.own_origin || !host->has_window(caller.window)) return;
  bool allowed = false;
  // The scheme is compared as a prefix, in lower case and with its colon: "mailto:ada" passes,
  // while "file:/tmp" and "HTTP:" are dropped without a word to the page.
  for (auto scheme : kLinkSchemes) allowed = allowed || url.starts_with(scheme);
  if (!allowed) return;
  if (auto opened = open(url); !opened) spdlog::warn("the link {} could not be opened: {}", url, opened.error());
}

Result<> AppCore::emit(std::string_view event, const ordered_json& payload) {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default one would
  // throw.
  std::string text = payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  // Without a host the result is a failure, yet the program's own listeners below still run.
  Result<> delivered = host ? host->deliver(event, text, !payload.is_null()) : fail("the shell is not running");
  // Matching listeners are copied under the lock and called after it is released, so a listener
  // may itself call listen, unlisten or emit without deadlock. The price is that one removed right
  // after the copy can still run once more. They run on the emitting thread, in the order they
  // were added.
  std::vector<Listener> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, name, fn] : listeners_)
      if (name == event) matching.push_back(fn);
  }
  for (const auto& fn : matching) fn(payload);
  return delivered;
}

std::uint64_t AppCore::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  // The counter only goes up, so an old id does not come to mean a newer listener.
  auto id = next_listener_++;
  listeners_.emplace_back(id, std::move(event), std::move(listener));
  return id;
}

void AppCore::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // An unknown or already removed id changes nothing.
  std::erase_if(listeners_, [&](const auto& l) { return std::get<0>(l) == id; });
}

std::shared_ptr<void> AppCore::find_state(std::type_index type) const {
  auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

Result<fs::path> AppCore::app_data_dir() const {
  if (data_dir_) return *data_dir_;
  return app_data_dir_from_env(context.package.identifier);
}

Result<> AppCore::open(const std::string& url) {
  if (open_handler_) return open_handler_(url);
  return host->open_uri(url);
}

Result<Updater> AppCore::updater() const {
  if (!updater_facility_) return fail("the updater is not set up in this application");
  auto plugin = context.plugins.find("updater");
  if (plugin == context.plugins.end()) return fail("the updater has no settings");
  fs::path program;
  // The first source that is set wins: the builder's program, then APPIMAGE, then the running
  // executable. Inside an AppImage the running executable lies in a temporary mount, while
  // APPIMAGE names the file the user installed. An empty variable counts as unset.
  if (program_) program = *program_;
  else if (const char* image = std::getenv("APPIMAGE"); image && *image) program = image;
  else if (auto exe = current_exe()) program = *exe;
  else return fail("the installed program cannot be found: " + exe.error());
  auto config = updater_config(*plugin, context.package.version, std::move(program));
  if (!config) return fail(config.error());
  return Updater::make(std::move(*config));
}

void AppCore::set_restart_program(fs::path program) {
  std::lock_guard lock(mutex_);
  restart_program_ = std::move(program);
}

void AppCore::restart() {
  fs::path program;
  std::vector<std::string> args;
  {
    // Copies are taken so that neither the handler nor the wait for the windows to close holds the
    // lock.
    std::lock_guard lock(mutex_);
    program = restart_program_;
    args = restart_args_;
  }
  // The handler gets the arguments as they are, even empty; the fallback below serves only the
  // real exec.
  if (restart_handler_) return restart_handler_(program, args);
  if (args.empty()) args.push_back(program.string());
  host->close_all_then([&] {
    // exec replaces the process without running destructors or exit handlers, so log lines still
    // buffered would be lost.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change until execv has run;
    // the closing null is how execv finds the end.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // execv returns only when it failed. _Exit then leaves without static destructors, which other
    // threads might still depend on.
    spdlog::error("the launcher could not start again: {}", std::strerror(errno));
    std::_Exit(101);
  });
  std::_Exit(101);  // not reached: the host runs the exec
}

// --- App ---

Result<> App::emit(std::string_view name, const ordered_json& payload) const { return core_->emit(name, payload); }
std::uint64_t App::listen(std::string name, Listener l) const { return core_->listen(std::move(name), std::move(l)); }
void App::unlisten(std::uint64_t id) const { core_->unlisten(id); }

// Empty both before there is a host and when no window has this label. The Window returned is just
// the core and the label, so it does not keep the real window open.
std::optional<Window> App::window(std::string_view label) const {
  if (!core_->host || !core_->host->has_window(label)) return std::nullopt;
  return Window(core_, std::string(label));
}

Result<Window> App::create_window(WindowOptions options) const {
  if (!core_->host) return fail("the shell is not running");
  if (auto made = core_->host->create_window(options); !made) return fail(made.error());
  return Window(core_, options.label);
}

Result<fs::path> App::app_data_dir() const { return core_->app_data_dir(); }
std::optional<fs::path> App::resource_dir() const {
  if (auto exe = current_exe()) return resource_dir_beside(*exe);
  return std::nullopt;
}
const PackageInfo& App::package() const { return core_->context.package; }
const Context& App::context() const { return core_->context; }
Tasks& App::tasks() const { return core_->tasks(); }
Result<Updater> App::updater() const { return core_->updater(); }
void App::restart() const { core_->restart(); }
void App::set_restart_program(fs::path program) const { core_->set_restart_program(std::move(program)); }
std::shared_ptr<void> App::find_state(std::type_index type) const { return core_->find_state(type); }

// --- Window ---

void Window::show() const { core_->host->request(label_, WindowRequest::show); }
void Window::hide() const { core_->host->request(label_, WindowRequest::hide); }
void Window::set_focus() const { core_->host->request(label_, WindowRequest::focus); }
void Window::minimize() const { core_->host->request(label_, WindowRequest::minimize); }
void Window::unminimize() const { core_->host->request(label_, WindowRequest::unminimize); }
void Window::close() const { core_->host->request(label_, WindowRequest::close); }
Result<bool> Window::is_minimized() const { return core_->host->query(label_, WindowQuery::minimized); }
Result<bool> Window::is_focused() const { return core_->host->query(label_, WindowQuery::focused); }
Result<bool> Window::is_visible() const { return core_->host->query(label_, WindowQuery::visible); }
void Window::on_window_event(std::function<void(WindowEvent)> handler) const {
  core_->host->on_window_event(label_, std::move(handler));
}

// --- Dialogs and opener ---

namespace {
// A provider given to the builder answers in place of the host's own dialogs; Dialogs::message
// makes the same choice.
DialogAnswer ask(AppCore& core, DialogKind kind, const DialogOptions& o) {
  if (auto* p = core.dialog_provider()) return p->file(kind, o);
  return core.host->file_dialog(kind, o);
}
}  // namespace

DialogAnswer Dialogs::pick_file(const DialogOptions& o) const { return ask(*core_, DialogKind::pick_file, o); }
DialogAnswer Dialogs::pick_folder(const DialogOptions& o) const { return ask(*core_, DialogKind::pick_folder, o); }
DialogAnswer Dialogs::save_file(const DialogOptions& o) const { return ask(*core_, DialogKind::save_file, o); }
Result<bool> Dialogs::message(const std::string& text, const MessageOptions& o) const {
  if (auto* p = core_->dialog_provider()) return p->message(text, o);
  return core_->host->message_dialog(text, o);
}

Result<> Opener::open(const std::string& url) const { return core_->open(url); }

FileItem FileItem::path(fs::path p) {
  FileItem item;
  item.is_path_ = true;
  item.text_ = p.string();
  return item;
}

FileItem FileItem::uri(std::string u) {
  FileItem item;
  item.text_ = std::move(u);
  return item;
}

// A URI item is a success holding no path, not an error, and even a "file:" URI is not converted.
// Callers must test both layers, as item_json does before it falls back to the text.
Result<std::optional<fs::path>> FileItem::local_path() const {
  if (is_path_) return fs::path(text_);
  return std::optional<fs::path>();
}

}  // namespace tolva::shell
