#pragma once

#include "app/design/components/circular_progress.h"
#include "app/design/tokens.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

namespace vesk {

// Shown until the vault's status is known: a progress ring and "Opening Vesk", centred on the
// page background.
class StartingView : public Gtk::Box {
public:
  explicit StartingView(const design::VeskColors& colors);

private:
  Glib::RefPtr<Gtk::CssProvider> m_style;
  Gtk::Box m_column;
  design::CircularProgress m_progress;
  Gtk::Label m_label;
};

} // namespace vesk
