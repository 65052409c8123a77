#pragma once

#include "app/design/tokens.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

namespace vesk::design {

// Shows a child with rounded corners and a thin border. GTK 3 does not clip a child to its
// parent's border radius, so the corners are painted over in the colour of what lies around
// them, by a layer that lets every click and scroll through to the child.
class RoundedCorners : public Gtk::Overlay {
public:
  RoundedCorners(Gtk::Widget& child, int radius, Argb around, Argb border);

private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cairo);

  Gtk::DrawingArea m_corners;
  int m_radius;
  Argb m_around;
  Argb m_border;
};

} // namespace vesk::design
