// The GTK host's file drops, dialogs and opener.
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "common/utf8.h"
#include "shell/gtk_host.h"

namespace tolva::shell::gtk {

// --- File drops ---

namespace {
constexpr const char* kDragEvent = "tolva://drag-drop";

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files dragged from another program; a drag that starts inside the page stays the page's.
bool external_files(GdkDragContext* context) {
  // A source widget is known just for drags that began in this program; for others GTK returns
  // null.
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}
}  // namespace

void GtkHost::emit_drag(Win* w, const char* type) {
  if (!own_url(view_url(w->view))) return;
  nlohmann::json payload{{"type", type}, {"paths", w->drag.paths}, {"position", {{"x", w->drag.x}, {"y", w->drag.y}}}};
  std::string script = "window.__tolvaShellDeliver?.(" + nlohmann::json(kDragEvent).dump() + "," +
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Tracks the pointer and, on the first motion of a drag, asks for the file list. Later motions
// send "over", but only after on_drag_data has sent "enter"; until then they just update the
// position, which "enter" will carry. Returning FALSE leaves the drag to the page's own handling.
gboolean GtkHost::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, Win* w) {
  if (!external_files(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  w->drag.x = x;
  w->drag.y = y;
  if (!w->drag.active) {
    // Clears paths and flags of an earlier drag, which also wipes the position stored above, so it
    // is set again.
    w->drag = {};
    w->drag.active = true;
    w->drag.x = x;
    w->drag.y = y;
    gtk_drag_get_data(widget, context, uri_list(), time);  // "enter" goes out with the paths
  } else if (w->drag.entered) {
    emit_drag(w, "over");
  }
  return TRUE;
}

void GtkHost::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, Win* w) {
  if (!w->drag.active) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A drop also starts with a leave: wait one turn of the loop to tell them apart.
  g_idle_add(+[](gpointer p) -> gboolean {
    auto* w = static_cast<Win*>(p);
    // On a drop, on_drag_drop has set dropping by now, and the state must survive until the data
    // arrives. Otherwise the pointer really left: the page hears "leave" only if it heard "enter".
    if (w->drag.active && !w->drag.dropping) {
      if (w->drag.entered) emit_drag(w, "leave");
      w->drag = {};
    }
    return G_SOURCE_REMOVE;
  }, w);
}

gboolean GtkHost::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, Win* w) {
  if (!external_files(context)) return FALSE;
  // Sets dropping before asking for the data, because on_drag_data uses that flag to choose
  // between "drop" and "enter".
  w->drag.active = w->drag.dropping = true;
  w->drag.x = x;
  w->drag.y = y;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

// Receives the file list for both requests, the one from the first motion and the one from the
// drop. The paths are stored before either event is sent, since emit_drag reads them from the
// window's drag state.
void GtkHost::on_drag_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                           guint time, Win* w) {
  if (!w->drag.active) return;  // the page's own drag
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (char** uris = gtk_selection_data_get_uris(data)) {
    // URIs that name no local file convert to null and are skipped, so the list may be shorter
    // than what was dragged, or empty.
    for (char** u = uris; *u; ++u)
      if (char* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(common::lossy_utf8(path));
        g_free(path);
      }
    g_strfreev(uris);
  }
  w->drag.paths = std::move(paths);
  if (w->drag.dropping) {
    emit_drag(w, "drop");
    // TRUE reports success; FALSE tells the source not to delete its files, as this is a copy.
    gtk_drag_finish(context, TRUE, FALSE, time);
    w->drag = {};
  } else if (!w->drag.entered) {
    w->drag.entered = true;
    emit_drag(w, "enter");
  }
}

// --- Dialogs and the opener ---

GtkWindow* GtkHost::parent_window() {
  for (auto& [label, w] : windows_)
    if (gtk_window_is_active(GTK_WINDOW(w->window))) return GTK_WINDOW(w->window);
  Win* main = find("main");
  return main ? GTK_WINDOW(main->window) : nullptr;
}

DialogAnswer GtkHost::file_dialog(DialogKind kind, const DialogOptions& o) {
  // The answer comes from the main loop, so waiting for it on that thread would block the loop and
  // never end.
  if (on_main()) return fail("a dialog cannot be awaited on the main thread");
  auto wait = std::make_shared<DialogWait>();
  auto future = wait->file.get_future();
  // The lambda runs later on the main loop, so it holds its own copies of the options and a share
  // of the wait object.
  post([this, wait, kind, o] {
    auto action = kind == DialogKind::pick_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                  : kind == DialogKind::save_file ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    // Untitled, the toolkit would show the program's file name.
    const char* title = o.title                                      ? o.title->c_str()
                        : kind == DialogKind::pick_folder            ? g_dgettext("gtk30", "Select a Folder")
                        : kind == DialogKind::save_file              ? g_dgettext("gtk30", "Save File")
                                                                     : g_dgettext("gtk30", "Select a File");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent_window(), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    for (const auto& f : o.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      // GTK matches by glob: the extension "png" becomes the pattern "*.png".
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (o.start_dir) gtk_file_chooser_set_current_folder(chooser, o.start_dir->c_str());
    if (kind == DialogKind::save_file) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (o.file_name) gtk_file_chooser_set_current_name(chooser, o.file_name->c_str());
    }
    watch(G_OBJECT(dialog), wait, [](GObject* d, int response, DialogWait& done) {
      // Starts as a success holding no item, which is the answer for Cancel or a closed dialog.
      DialogAnswer answer = std::optional<FileItem>();
      if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d))) {
          // A file without a local path, such as one on a remote mount, gives null here and is
          // returned by its URI instead.
          if (char* path = g_file_get_path(file)) {
            answer = std::optional(FileItem::path(path));
            g_free(path);
          } else {
            char* uri = g_file_get_uri(file);
            answer = std::optional(FileItem::uri(uri ? uri : ""));
            g_free(uri);
          }
          g_object_unref(file);
        }
      }
      done.file.set_value(std::move(answer));
      // The native dialog is no widget and has no parent container owning it; this drops the
      // reference its constructor returned.
      g_object_unref(d);
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return answer_of(future);
}

Result<bool> GtkHost::message_dialog(const std::string& text, const MessageOptions& o) {
  if (on_main()) return fail("a dialog cannot be awaited on the main thread");
  auto wait = std::make_shared<DialogWait>();
  wait->is_message = true;
  auto future = wait->message.get_future();
  post([this, wait, text, o] {
    auto type = o.level == MessageLevel::error     ? GTK_MESSAGE_ERROR
                : o.level == MessageLevel::warning ? GTK_MESSAGE_WARNING
                                                   : GTK_MESSAGE_INFO;
    // The text goes through "%s" because GTK takes a printf format here; a message such as "50%
    // done" would otherwise be misread.
    GtkWidget* dialog = gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, type,
                                               o.cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
    if (o.title) gtk_window_set_title(GTK_WINDOW(dialog), o.title->c_str());
    watch(G_OBJECT(dialog), wait, [](GObject* d, int response, DialogWait& done) {
      // Just the OK button gives true; Cancel and closing the window both give false.
      done.message.set_value(response == GTK_RESPONSE_OK);
      gtk_widget_destroy(GTK_WIDGET(d));
    });
    gtk_widget_show(dialog);
  });
  return answer_of(future);
}

// Ties a dialog to its waiting thread. Membership in dialogs_ means "not answered yet": the
// response handler must erase the entry before it may call finish, so the promise is set once. The
// signal closure owns the Ctx and deletes it when the handler is released.
void GtkHost::watch(GObject* dialog, std::shared_ptr<DialogWait> wait,
                    void (*finish)(GObject*, int, DialogWait&)) {
  struct Ctx {
    GtkHost* host;
    std::shared_ptr<DialogWait> wait;
    void (*finish)(GObject*, int, DialogWait&);
  };
  wait->dialog = dialog;
  // Copies the pointer into the set, so it has to come before the move into Ctx below.
  dialogs_.insert(wait);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GObject* d, int response, Ctx* ctx) {
        // A dialog the shell already answered at its stop is not answered twice.
        if (ctx->host->dialogs_.erase(ctx->wait)) ctx->finish(d, response, *ctx->wait);
      }),
      new Ctx{this, std::move(wait), finish}, [](gpointer p, GClosure*) { delete static_cast<Ctx*>(p); },
      GConnectFlags(0));
}

Result<> GtkHost::open_uri(const std::string& url) {
  return call<void>([url]() -> Result<> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // The message is copied into a string before the GError that owns it is freed.
    std::string text = error ? error->message : "the address could not be opened";
    if (error) g_error_free(error);
    return fail(text);
  });
}

}  // namespace tolva::shell::gtk
