#pragma once

#include "app/design/theme_style.h"
#include "app/starting_view.h"

#include <gtkmm/stack.h>

namespace vesk {

// The root of the application's widgets. Until the vault's status is known it shows the
// starting view.
class VeskApp : public Gtk::Stack {
public:
  VeskApp();

private:
  design::ThemeStyle m_style;
  StartingView m_starting;
};

} // namespace vesk
