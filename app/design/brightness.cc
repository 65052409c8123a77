#include "app/design/brightness.h"

#include <gtk/gtk.h>

#include <string>

namespace vesk::design {

Brightness desktopBrightness() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return Brightness::dark;
  gboolean preferDark = FALSE;
  gchar* themeName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
               &themeName, nullptr);
  const std::string theme = themeName ? themeName : "";
  g_free(themeName);
  const bool darkTheme = theme.size() >= 5 && (theme.ends_with("-dark") || theme.ends_with("-Dark") ||
                                                theme.ends_with(":dark"));
  return preferDark || darkTheme ? Brightness::dark : Brightness::light;
}

} // namespace vesk::design
