// The GTK 3 / WebKitGTK 4.1 host. Everything here that touches a widget or
// a web view runs on the main thread; other threads post to it.
#include <algorithm>
#include <clocale>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <unistd.h>
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "common/files.h"
#include "common/utf8.h"
#include "shell/host.h"
#include "shell/paths.h"
#include "shell/gtk_host.h"
#include "shell/gtk_internal.h"

namespace tolva::shell::gtk {
namespace {

using namespace std::chrono_literals;
constexpr guint kFirstFrameLimitMs = 250;
constexpr const char* kMessageHandler = "tolva";

void prefer_dark_theme() {
  // Setting it again, even unchanged, makes the toolkit load its theme anew.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (!dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

}  // namespace

GtkHost::GtkHost(AppCore& core) : core_(core), main_(std::this_thread::get_id()) {
  WebKitWebsiteDataManager* data = nullptr;
  if (auto dir = core_.app_data_dir()) {
    auto base = (*dir / "webview").string();
    auto cache = (std::filesystem::path(g_get_user_cache_dir()) / core_.context.package.identifier).string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  web_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web_, std::string(kScheme).c_str(), on_scheme, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(web_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
}

GtkHost::~GtkHost() {
  if (web_) g_object_unref(web_);
}

void GtkHost::post(std::function<void()> fn) {
  struct Job {
    GtkHost* host;
    std::function<void()> fn;
  };
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* job = static_cast<Job*>(p);
        bool stopped;
        {
          std::lock_guard lock(job->host->mutex_);
          stopped = job->host->stopped_;
        }
        if (!stopped) job->fn();
        return G_SOURCE_REMOVE;
      },
      new Job{this, std::move(fn)}, [](gpointer p) { delete static_cast<Job*>(p); });
}

void GtkHost::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  for (auto& wait : dialogs_) {
    if (wait->is_message) wait->message.set_value(fail("the shell has stopped"));
    else wait->file.set_value(fail("the shell has stopped"));
    if (!wait->dialog) continue;
    if (wait->is_message) gtk_widget_destroy(GTK_WIDGET(wait->dialog));
    else gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(wait->dialog));
  }
  dialogs_.clear();
  while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
  // Runs the queued jobs, which now do nothing, so waiting senders are released.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

Win* GtkHost::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkHost::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return labels_.contains(label);
}

Result<> GtkHost::deliver(std::string_view event, const std::string& payload, bool has_payload) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return fail("the shell has stopped");
  }
  std::string script = "window.__tolvaShellDeliver?.(" + nlohmann::json(event).dump() +
                       (has_payload ? "," + payload : std::string()) + ")";
  post([this, script = std::move(script)] {
    for (auto& [label, w] : windows_)
      if (own_url(view_url(w->view)))
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

Result<> GtkHost::create_window(const WindowOptions& options) {
  return call<void>([this, options] { return build_window(options, true); });
}

Result<> GtkHost::create_declared_window(const WindowOptions& options) { return build_window(options, false); }

Result<> GtkHost::start() {
  starting_ = true;
  for (const auto& w : core_.context.windows)
    if (auto made = create_declared_window(w); !made) return starting_ = false, fail(made.error());
  auto outcome = core_.run_setup();
  open_pending_pages();
  starting_ = false;
  // The theme takes a while to load and changes nothing the pages show: it
  // loads after the windows shown now, while their pages load.
  if (std::ranges::any_of(windows_, [](auto& e) { return e.second->options.dark_theme; }))
    post([] { prefer_dark_theme(); });
  return outcome;
}

void GtkHost::open_pending_pages() {
  pending_opened_at_ = g_get_real_time() / 1000;
  load_pending_pages();
}

void GtkHost::load_pending_pages() {
  if (!pending_opened_at_) return;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
  }
  for (auto& [label, w] : windows_)
    if (!w->load_pending && !(w->loaded && w->shown_first)) return;
  for (auto& [label, w] : windows_)
    if (w->load_pending) load_page(w.get(), pending_opened_at_);
}

void GtkHost::after_first_frame(Win* w) {
  const bool held = pending_opened_at_ && std::ranges::any_of(windows_, [](auto& e) { return e.second->load_pending; });
  if (!held || !gtk_widget_get_mapped(w->window)) {
    w->shown_first = true;
    return load_pending_pages();
  }
  // Frames come only while a window is on screen: one that stops painting
  // holds the others back no longer than the limit.
  struct Wait {
    GtkHost* host;
    std::string label;
    guint limit = 0;
    void mark() {
      if (Win* w = host->find(label); w && w->loaded && !w->shown_first) {
        w->shown_first = true;
        host->load_pending_pages();
      }
    }
  };
  auto* wait = new Wait{this, w->options.label};
  wait->limit = g_timeout_add(kFirstFrameLimitMs, +[](gpointer p) -> gboolean {
    auto* wait = static_cast<Wait*>(p);
    wait->limit = 0;
    wait->mark();
    return G_SOURCE_REMOVE;
  }, wait);
  webkit_web_view_call_async_javascript_function(
      w->view, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));", -1, nullptr,
      nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Wait> wait(static_cast<Wait*>(p));
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
          g_object_unref(value);
        if (wait->limit) g_source_remove(wait->limit);
        wait->mark();
      },
      wait);
}

// Before any page script runs, the page can read when the shell opened it
// (tolvaShell.core.openedAt, milliseconds since the epoch), which the page's
// own clock comes to only once its page has started to load.
void GtkHost::load_page(Win* w, std::int64_t opened_at_ms) {
  w->load_pending = false;
  // Unshown, a window has no size, and its page would lay out at none and
  // again in full when it shows: it gets the size it will show at.
  const auto& o = w->options;
  if (!gtk_widget_get_visible(w->window) && !o.maximized && !o.fullscreen) {
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(w->window, nullptr, &natural);
    GtkAllocation size{0, 0, std::max(o.inner.width, natural.width), std::max(o.inner.height, natural.height)};
    gtk_widget_size_allocate(w->window, &size);
  }
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w->view);
  if (core_.context.security.global_interface) {
    auto add = [content](const std::string& source) {
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    };
    for (const auto& source : core_.context.scripts) add(source);
    add(fmt::format("window.tolvaShell && Object.defineProperty(window.tolvaShell.core, \"openedAt\", {{ value: {} }});",
                    opened_at_ms));
  }
  webkit_web_view_load_uri(w->view, (std::string(kOriginPrefix) + w->options.page).c_str());
}

Result<> GtkHost::build_window(const WindowOptions& o, bool load_now) {
  if (find(o.label)) return fail("a window labelled " + o.label + " already exists");
  auto w = std::make_unique<Win>();
  w->host = this;
  w->options = o;

  if (o.dark_theme && !starting_) prefer_dark_theme();
  GtkWindow* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w->window = GTK_WIDGET(win);
  gtk_window_set_title(win, o.title.c_str());
  gtk_window_set_default_size(win, o.inner.width, o.inner.height);
  GdkGeometry hints{};
  int mask = 0;
  if (o.min_inner) {
    hints.min_width = o.min_inner->width;
    hints.min_height = o.min_inner->height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (o.max_inner) {
    hints.max_width = o.max_inner->width;
    hints.max_height = o.max_inner->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(win, nullptr, &hints, GdkWindowHints(mask));
  gtk_window_set_resizable(win, o.resizable);
  gtk_window_set_deletable(win, o.closable);
  gtk_window_set_decorated(win, o.decorations);
  if (o.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(win, o.always_on_top);
  gtk_window_set_keep_below(win, o.always_on_bottom);
  if (o.all_workspaces) gtk_window_stick(win);
  gtk_window_set_skip_taskbar_hint(win, o.skip_taskbar);
  gtk_window_set_focus_on_map(win, o.focus);
  if (o.maximized) gtk_window_maximize(win);
  if (o.fullscreen) gtk_window_fullscreen(win);

  const auto& icon = core_.context.icon;
  if (icon.width > 0 && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    gtk_window_set_icon(win, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  if (o.background) {
    auto css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", o.background->r, o.background->g,
                           o.background->b, o.background->a / 255.0);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tolva", G_CALLBACK(on_message), w.get());

  // The launcher's pages share one web process: starting a second one costs the
  // start more than the two pages' work in one.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  w->view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                   content, nullptr)
                                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager",
                                                   content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
#ifdef TOLVA_DEVELOPMENT
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef TOLVA_DEVELOPMENT
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  if (o.background) {
    GdkRGBA rgba{o.background->r / 255.0, o.background->g / 255.0, o.background->b / 255.0,
                 o.background->a / 255.0};
    webkit_web_view_set_background_color(w->view, &rgba);
  }
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Win* w) {
                     if (event == WEBKIT_LOAD_STARTED) w->loaded = w->shown_first = false;
                     if (event == WEBKIT_LOAD_FINISHED) {
                       w->loaded = true;
                       w->host->after_first_frame(w);
                     }
                   }),
                   w.get());
  if (o.drag_drop) {
    // The shell takes file drops itself, so the page gets paths and a drop never navigates.
    g_signal_connect(w->view, "drag-motion", G_CALLBACK(on_drag_motion), w.get());
    g_signal_connect(w->view, "drag-leave", G_CALLBACK(on_drag_leave), w.get());
    g_signal_connect(w->view, "drag-drop", G_CALLBACK(on_drag_drop), w.get());
    g_signal_connect(w->view, "drag-data-received", G_CALLBACK(on_drag_data), w.get());
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), w.get());
  g_signal_connect(win, "window-state-event", G_CALLBACK(on_state), w.get());

  Win* made = w.get();
  windows_.emplace(o.label, std::move(w));
  if (load_now) load_page(made, g_get_real_time() / 1000);
  else made->load_pending = true;
  {
    std::lock_guard lock(mutex_);
    labels_.insert(o.label);
  }
  if (o.visible) request(o.label, WindowRequest::show);
  return {};
}

void GtkHost::request(std::string_view label, WindowRequest req) {
  post([this, label = std::string(label), req] {
    Win* w = find(label);
    if (!w) return;
    GtkWindow* win = GTK_WINDOW(w->window);
    switch (req) {
      case WindowRequest::show:
        gtk_widget_show(w->window);
        if (w->options.focus) {
          gtk_window_present(win);
          gtk_widget_grab_focus(GTK_WIDGET(w->view));
        }
        break;
      case WindowRequest::hide: gtk_widget_hide(w->window); break;
      case WindowRequest::focus:
        gtk_window_present(win);
        gtk_widget_grab_focus(GTK_WIDGET(w->view));
        break;
      case WindowRequest::minimize: gtk_window_iconify(win); break;
      case WindowRequest::unminimize: gtk_window_deiconify(win); break;
      case WindowRequest::close:
        for (auto& h : std::vector(w->handlers)) h(WindowEvent::close_requested);
        gtk_widget_destroy(w->window);
        break;
    }
  });
}

Result<bool> GtkHost::query(std::string_view label, WindowQuery q) {
  return call<bool>([this, label = std::string(label), q]() -> Result<bool> {
    Win* w = find(label);
    if (!w) return fail("no window labelled " + label);
    switch (q) {
      case WindowQuery::minimized: return w->minimized;
      case WindowQuery::focused: return bool(gtk_window_is_active(GTK_WINDOW(w->window)));
      case WindowQuery::visible: return bool(gtk_widget_get_visible(w->window));
    }
    return false;
  });
}

void GtkHost::on_window_event(std::string_view label, std::function<void(WindowEvent)> handler) {
  post([this, label = std::string(label), handler = std::move(handler)] {
    if (Win* w = find(label)) w->handlers.push_back(handler);
  });
}

void GtkHost::close_all_then(const std::function<void()>& exec) {
  // No time limit: the caller has nothing to go back to, and the process ends in `exec`.
  (void)call<void>(
      [this, &exec]() -> Result<> {
        while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
        release_name();
        // The main window's end has asked the loop to quit: were this left to a
        // worker thread, the loop could end and the process exit before it.
        exec();
        return {};
      },
      std::nullopt);
}

void GtkHost::release_name() {
  // Before the program is replaced: the launcher that follows must find the
  // name free, not this one on its way out.
  GDBusConnection* bus = application_ ? g_application_get_dbus_connection(application_) : nullptr;
  if (!bus || instance_id_.empty()) return;
  GError* error = nullptr;
  GVariant* released = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ReleaseName",
                                                   g_variant_new("(s)", instance_id_.c_str()), G_VARIANT_TYPE("(u)"),
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (released) g_variant_unref(released);
  if (error) {
    spdlog::warn("the launcher's name on the session bus could not be released: {}", error->message);
    g_error_free(error);
  }
}

void GtkHost::bring_forward() {
  Win* shown = nullptr;
  for (const char* label : {"update", "main"})
    if (Win* w = find(label); w && gtk_widget_get_visible(w->window)) {
      shown = w;
      break;
    }
  if (!shown) shown = find("main");
  if (!shown) return;
  GtkWindow* win = GTK_WINDOW(shown->window);
  gtk_widget_show(shown->window);
  // The window manager raises a window only for a request as recent as the
  // player's last action; the server's time now is.
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* surface = gtk_widget_get_window(shown->window);
  if (surface && GDK_IS_X11_WINDOW(surface)) time = gdk_x11_get_server_time(surface);
  gtk_window_present_with_time(win, time);
  gtk_widget_grab_focus(GTK_WIDGET(shown->view));
}

void GtkHost::destroyed(Win* w) {
  std::string label = w->options.label;
  {
    std::lock_guard lock(mutex_);
    labels_.erase(label);
  }
  windows_.erase(label);
  if (label == "main" && application_) g_application_quit(application_);
  else load_pending_pages();  // a page closed before it loaded holds back no other
}

Caller GtkHost::caller_of(Win* w) {
  std::string url = view_url(w->view);
  return Caller{w->options.label, w->options.label, url, own_url(url) && !w->foreign_allowed};
}

// The page engine reads a reply value under the lock of the script context it
// made the message in, and drops that context once it has been idle a few
// seconds. A value of any other context (the shell's own, or the message's
// kept past that) has its heap changed without that heap's lock, which
// corrupts the engine's memory under load. So a reply value is made only
// while the message is handled, in the message's own context; an answer that
// comes later reaches the page as a script call, as events do.
struct MessageTurn {
  WebKitScriptMessageReply* reply = nullptr;  // held until answered
  JSCContext* context = nullptr;              // the message's; used only while `open`
  bool open = true;                           // main thread only
  std::optional<nlohmann::json> id;           // the page's call id, for a later answer
  std::string label;                          // the window that sent it
};

// Replies to the message with `value` (none: an error) and lets it go.
void reply_with(MessageTurn& turn, JSCValue* value) {
  if (value) {
    webkit_script_message_reply_return_value(turn.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(turn.reply, "the answer could not be read");
  }
  webkit_script_message_reply_unref(turn.reply);
  turn.reply = nullptr;
}

void GtkHost::answer(const std::shared_ptr<MessageTurn>& turn, bool ok, const std::string& json) {
  std::string envelope = std::string(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + json + "}";
  if (turn->open) {
    if (turn->reply) reply_with(*turn, jsc_value_new_from_json(turn->context, envelope.c_str()));
    return;
  }
  if (!turn->id) return;  // a message of no call: nothing to answer later
  Win* w = find(turn->label);
  if (!w || !own_url(view_url(w->view))) return;
  std::string script = "window.__tolvaShellAnswer?.(" + turn->id->dump() + "," + envelope + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean GtkHost::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, Win* w) {
  GtkHost* host = w->host;
  char* text = jsc_value_to_json(value, 0);
  auto message = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  Caller caller = host->caller_of(w);
  auto turn = std::make_shared<MessageTurn>();
  turn->reply = webkit_script_message_reply_ref(reply);
  turn->context = jsc_value_get_context(value);
  turn->label = w->options.label;
  // A call not answered while its message is handled is answered later through the page.
  struct Close {
    std::shared_ptr<MessageTurn> turn;
    ~Close() {
      if (turn->reply) reply_with(*turn, jsc_value_new_undefined(turn->context));
      turn->open = false;
    }
  } close{turn};
  auto invalid = nlohmann::json("invalid message").dump();
  if (!message.is_object() || !message.contains("kind")) {
    host->answer(turn, false, invalid);
    return TRUE;
  }
  if (message["kind"] == "link") {
    auto url = message.value("url", "");
    host->core_.handle_link(url, caller);
    host->answer(turn, true, "null");
    return TRUE;
  }
  auto name = message.value("name", nlohmann::json());
  if (message["kind"] != "invoke" || !name.is_string()) {
    host->answer(turn, false, invalid);
    return TRUE;
  }
  if (auto id = message.find("id"); id != message.end() && (id->is_string() || id->is_number())) turn->id = *id;
  auto args = message.value("args", nlohmann::json::object());
  AnswerSink sink = [host, turn](bool ok, std::string json) {
    if (host->on_main() && turn->open) return host->answer(turn, ok, json);
    host->post([host, turn, ok, json = std::move(json)] { host->answer(turn, ok, json); });
  };
  host->core_.handle_call(name.get<std::string>(), std::move(args), std::move(caller), std::move(sink));
  return TRUE;
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   Win* w) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if ((uri && own_url(uri)) || w->foreign_allowed) {
    webkit_policy_decision_use(decision);
  } else {
    spdlog::debug("refused a navigation to {}", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean GtkHost::on_delete(GtkWidget*, GdkEvent*, Win* w) {
  for (auto& h : std::vector(w->handlers)) h(WindowEvent::close_requested);
  return FALSE;
}

void GtkHost::on_destroy(GtkWidget*, Win* w) { w->host->destroyed(w); }

gboolean GtkHost::on_state(GtkWidget*, GdkEventWindowState* event, Win* w) {
  w->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  return FALSE;
}

void GtkHost::on_scheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!own_url(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the launcher's origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  const auto& assets = host->core_.context.assets;
  Asset asset = assets ? assets->serve(path, kOrigin)
                       : Asset{500, "text/plain", {{"Access-Control-Allow-Origin", std::string(kOrigin)}},
                               "asset not found: " + path};
  GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, asset.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, asset.content_type.c_str(), nullptr);  // also for fetch()
  for (const auto& [name, value] : asset.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace tolva::shell::gtk

namespace tolva::shell {
namespace {

using gtk::GtkHost;

GtkHost* gtk_host(const App& app) { return dynamic_cast<GtkHost*>(app.core().host.get()); }

}  // namespace

Result<> run(Builder builder, Context context) {
  // The session bus's handshake takes a few round trips: made beside the
  // toolkit's start, the single-instance registration below finds it done.
  auto bus = std::async(std::launch::async, [] {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    std::string problem = error ? error->message : "";
    if (error) g_error_free(error);
    return std::pair(connection, problem);
  });
  struct Bus {
    GDBusConnection* connection = nullptr;
    ~Bus() {
      if (connection) g_object_unref(connection);
    }
  } session;
  if (!gtk_init_check(nullptr, nullptr)) return fail("the window system cannot be opened: no display");
  // Numbers the launcher writes and reads in files never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  auto core = std::make_shared<AppCore>(std::move(builder), std::move(context));
  core->set_self(core);

  // One launcher per data folder: a second start hands its activation to the
  // first over the session bus and ends. Without a bus each start is alone.
  const std::string id = instance_id_from_env(core->context.package.identifier, core->app_data_dir());
  // A plain GApplication: a GtkApplication's start adds calls to the session
  // managers and the desktop portal, made while the player waits, for
  // nothing the launcher uses.
  GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  // Held while the launcher runs: a shared connection lasts only while someone holds it.
  auto [connection, bus_problem] = bus.get();
  session.connection = connection;
  GError* error = nullptr;
  if (!connection || !g_application_register(application, nullptr, &error)) {
    spdlog::warn("the launcher runs without its single-instance check: {}",
                 error ? error->message : bus_problem);
    if (error) g_error_free(error);
    g_object_unref(application);
    application = G_APPLICATION(g_object_new(G_TYPE_APPLICATION, "flags", G_APPLICATION_NON_UNIQUE, nullptr));
  } else if (g_application_get_is_remote(application)) {
    g_application_run(application, 0, nullptr);  // activates the first and returns
    g_object_unref(application);
    retire(core);
    return {};
  }

  auto host = std::make_unique<GtkHost>(*core);
  GtkHost* gtk = host.get();
  gtk->set_application(application, id);
  core->host = std::move(host);

  struct Start {
    GtkHost* gtk;
    AppCore* core;
    Result<> outcome;
    bool started = false;
  } start{gtk, core.get(), {}, false};
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication* app, Start* s) {
                     if (s->started) return s->gtk->bring_forward();
                     s->started = true;
                     g_application_hold(app);
                     s->outcome = s->gtk->start();
                     if (!s->outcome) g_application_quit(app);
                   }),
                   &start);
  g_application_run(application, 0, nullptr);
  gtk->stop();
  gtk->set_application(nullptr, {});
  g_object_unref(application);
  retire(core);
  return start.outcome;
}

namespace gtk {

bool hosted(const App& app) { return gtk_host(app) != nullptr; }

bool on_main_thread(const App& app) {
  GtkHost* host = gtk_host(app);
  return host && host->on_main();
}

void post(const App& app, std::function<void()> fn) {
  if (GtkHost* host = gtk_host(app)) host->post(std::move(fn));
}

std::optional<WindowView> window_view(const App& app, std::string_view label) {
  GtkHost* host = gtk_host(app);
  Win* w = host ? host->find(label) : nullptr;
  if (!w) return std::nullopt;
  return WindowView{w->view, &w->loaded, &w->foreign_allowed};
}

}  // namespace gtk
}  // namespace tolva::shell
