// A window that offers files as a desktop file manager does: a drag from it carries their URIs
// (text/uri-list). Usage: uri_drag_source X Y FILE...; it prints "ready" once shown at X, Y.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void give(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uris) {
  gtk_selection_data_set_uris(data, static_cast<gchar**>(uris));
}

gboolean shown(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

} // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: uri_drag_source X Y FILE...\n");
    return 2;
  }
  gchar** uris = g_new0(gchar*, argc - 2);
  for (int i = 3; i < argc; ++i) uris[i - 3] = g_filename_to_uri(argv[i], nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Files to drag");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("Drag these files"));
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(give), uris);
  g_signal_connect(window, "map-event", G_CALLBACK(shown), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}
