#pragma once

#include "app/design/brightness.h"

#include <gtkmm/cssprovider.h>

namespace vesk::design {

// The app's stylesheet installed on the screen for one brightness at a time.
class ThemeStyle {
public:
  ThemeStyle();
  ThemeStyle(const ThemeStyle&) = delete;
  ThemeStyle& operator=(const ThemeStyle&) = delete;
  ~ThemeStyle();

  // Installs the stylesheet of brightness; nothing to do when it is the one installed already
  // (parsing it again would restyle every widget for nothing).
  void apply(Brightness brightness);
  Brightness brightness() const { return m_brightness; }

private:
  Glib::RefPtr<Gtk::CssProvider> m_provider;
  Brightness m_brightness = Brightness::dark;
  bool m_applied = false;
};

} // namespace vesk::design
