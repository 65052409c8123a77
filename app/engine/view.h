#pragma once

#include "app/engine/project.h"
#include "app/platform/plugin_registrar.h"

#include <gtk/gtk.h>

// The engine's view: the widget the launcher puts in its window. Once realized it runs the
// application's entry with the project's arguments (after the plug-ins registered in the same
// turn of the loop), and emits "first-frame" when the application's first content is ready,
// so the window can be shown without flashing empty.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(VeskView, vesk_view, VESK, VIEW, GtkEventBox)

VeskView* vesk_view_new(VeskProject* project);
void vesk_view_set_background_color(VeskView* view, const GdkRGBA* color);
// A new registrar for the plug-in of that name; the caller releases it.
VeskPluginRegistrar* vesk_view_get_registrar_for_plugin(VeskView* view, const char* name);
G_END_DECLS
