#include "tests/support/screenshot.h"

#include <cairo.h>

#include <filesystem>

namespace vesk::testing {

void writeScreenshot(GtkWidget* widget, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(widget),
                                 gtk_widget_get_allocated_height(widget));
  cairo_t* context = cairo_create(surface);
  // A window waiting to lay itself out again draws nothing: lay it out first.
  if (GTK_IS_WINDOW(widget)) gtk_container_check_resize(GTK_CONTAINER(widget));
  gtk_widget_draw(widget, context);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_destroy(context);
  cairo_surface_destroy(surface);
}

} // namespace vesk::testing
