#pragma once

#include "app/design/components/circular_progress.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vesk {

// Shown until the vault's status is known: a progress ring and "Opening Vesk", centred on the
// page background.
class StartingView : public Gtk::Box {
public:
  StartingView();

private:
  Gtk::Box m_column;
  design::CircularProgress m_progress;
  Gtk::Label m_label;
};

} // namespace vesk
