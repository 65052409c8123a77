/*
 * Keeps one CSS provider on the default screen for the lifetime of the object and reloads its
 * contents when the brightness changes.
 */
#include "app/design/theme_style.h"

#include "app/design/theme.h"

#include <gtkmm/stylecontext.h>

namespace vesk::design {

ThemeStyle::ThemeStyle() : m_provider(Gtk::CssProvider::create()) {
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), m_provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

ThemeStyle::~ThemeStyle() {
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), m_provider);
}

void ThemeStyle::apply(Brightness brightness) {
  // m_brightness starts as dark, so m_applied is what lets a first call for dark load the
  // stylesheet.
  if (m_applied && brightness == m_brightness) return;
  m_applied = true;
  m_brightness = brightness;
  m_provider->load_from_data(veskStylesheet(brightness));
}

} // namespace vesk::design
