/*
 * Lays out the widget gallery in a window, draws it into a PNG once in the dark theme and once in
 * the light one, and counts colours to tell a real picture from a blank one.
 */
#include "app/gallery.h"
#include "tests/support/ui_input.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <set>

namespace vesk {
namespace {

// Draws the window's content into a PNG file; answers how many distinct colours it has.
std::size_t screenshot(Gtk::Window& window, const std::string& path) {
  // The size is the allocated one, so the window must have been laid out before the call.
  const int width = window.get_allocated_width();
  const int height = window.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* context = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), context);
  // Cairo requires a flush before the pixels are read directly; otherwise pending drawing could be
  // missing from them.
  cairo_surface_flush(surface);
  std::set<std::uint32_t> colours;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Samples every second pixel of every second row, a quarter of the image: 640 × 1200 at 1280 ×
  // 2400. The stride is in bytes, so it is applied before the cast to 32-bit pixels.
  for (int y = 0; y < height; y += 2) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; x += 2) colours.insert(row[x]);
  }
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  return colours.size();
}

TEST(GalleryUiTest, ScreenshotsInBothThemes) {
  Gtk::Main::init_gtkmm_internals();
  const std::string directory = VESK_SCREENSHOT_DIR;
  std::filesystem::create_directories(directory);
  Gtk::Window window;
  window.set_default_size(1280, 2400);
  Gallery gallery(design::Brightness::dark);
  window.add(gallery);
  window.show_all();
  testing::settle();
  EXPECT_GT(screenshot(window, directory + "/gallery-dark.png"), 50u);
  gallery.showTheme(design::Brightness::light);
  // Lets the loop work through the theme change, so the second picture does not catch the old
  // look.
  testing::settle();
  EXPECT_GT(screenshot(window, directory + "/gallery-light.png"), 50u);
  EXPECT_TRUE(std::filesystem::exists(directory + "/gallery-light.png"));
}

} // namespace
} // namespace vesk
