// A program that offers files to drag, standing for a file manager:
//   tolva-drag-source URI...
// Prints "ready X Y" with the middle of its window once it is on screen.
#include <cstdio>
#include <vector>

#include <gtk/gtk.h>

namespace {

gboolean report_position(GtkWidget* w, GdkEvent*, gpointer) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  std::printf("ready %d %d\n", x + 60, y + 60);
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static std::vector<char*> uris(argv + 1, argv + argc);
  uris.push_back(nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 20, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint) {
                     gtk_selection_data_set_uris(data, uris.data());
                   }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(report_position), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_timeout_add_seconds(60, +[](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
