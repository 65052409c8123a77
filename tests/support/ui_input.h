#pragma once

#include <gtk/gtk.h>

namespace vesk::testing {

// Input as a person gives it, through the X server, so GTK sees real events (crossing, focus
// visibility after a key press, and so on). The widget's window must be shown.
void movePointerTo(GtkWidget* widget);
void click(GtkWidget* widget);
void pressKey(GtkWidget* anyWidgetInWindow, guint keyval);
// Lets the loop handle what is pending, for at least a short while.
void settle();

// The background colour GTK computes for the widget in its present state, as 0xAARRGGBB.
unsigned int backgroundOf(GtkWidget* widget);
unsigned int colorOf(GtkWidget* widget);

} // namespace vesk::testing
