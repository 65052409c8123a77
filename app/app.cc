#include "app/app.h"

#include "app/design/brightness.h"
#include "app/design/theme.h"

namespace vesk {

VeskApp::VeskApp() : m_starting(design::colorsFor(design::desktopBrightness())) {
  m_style.apply(design::desktopBrightness());
  add(m_starting, "starting");
  set_visible_child("starting");
  show_all();
}

} // namespace vesk
