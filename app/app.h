#pragma once

#include "app/starting_view.h"

#include <gtkmm/stack.h>

namespace vesk {

// The root of the application's widgets. Until the vault's status is known it shows the
// starting view.
class VeskApp : public Gtk::Stack {
public:
  VeskApp();

private:
  StartingView m_starting;
};

} // namespace vesk
