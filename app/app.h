#pragma once

#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/starting_view.h"

#include <gtkmm/stack.h>

namespace vesk {

// The root of the application's widgets, and the layer for what shows above the screens.
// Until the vault's status is known it shows the starting view.
class VeskApp : public design::OverlayHost {
public:
  VeskApp();

private:
  design::ThemeStyle m_style;
  Gtk::Stack m_screens;
  StartingView m_starting;
};

} // namespace vesk
