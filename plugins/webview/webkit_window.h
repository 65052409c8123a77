#pragma once

#include "app/platform/web_views.h"

#include <gtk/gtk.h>

// The one entry of the module that holds the WebKitGTK windows ("libvesk_webkit_window.so",
// beside the web-view plug-in): a new window that the caller owns.
extern "C" vesk::WebViewWindow* vesk_webkit_window_open(GtkWidget* parentView,
                                                       const vesk::WebViewOptions* options,
                                                       vesk::WebViews::Decide* decide,
                                                       vesk::WebViews::Closed* closed);
