#include "app/app.h"

#include "app/design/brightness.h"

namespace vesk {
namespace {

const design::VeskColors& colorsFor(design::Brightness brightness) {
  return brightness == design::Brightness::dark ? design::VeskColors::dark()
                                                : design::VeskColors::light();
}

} // namespace

VeskApp::VeskApp() : m_starting(colorsFor(design::desktopBrightness())) {
  add(m_starting, "starting");
  set_visible_child("starting");
  show_all();
}

} // namespace vesk
