// The yardstick of the start-up benchmark: a GTK window with one label, which says on standard
// output when it has drawn its first frame.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 820);
  GtkWidget* label = gtk_label_new("Opening");
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(label, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                     static bool said = false;
                     if (!said) std::printf("first frame\n");
                     std::fflush(stdout);
                     said = true;
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
