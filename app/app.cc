#include "app/app.h"

#include "app/design/brightness.h"
#include "app/design/theme.h"

namespace vesk {

VeskApp::VeskApp() : m_starting(design::colorsFor(design::desktopBrightness())) {
  m_style.apply(design::desktopBrightness());
  m_screens.add(m_starting, "starting");
  m_screens.set_visible_child("starting");
  add(m_screens);
  show_all();
}

} // namespace vesk
