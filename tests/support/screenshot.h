#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vesk::testing {

// Draws widget (a window, usually) as it looks now into the PNG file at path, making its folder.
void writeScreenshot(GtkWidget* widget, const std::string& path);

} // namespace vesk::testing
