#include "app/design/rounded_corners.h"

#include "app/design/cairo_colour.h"

#include <cmath>

namespace vesk::design {
namespace {

// A rectangle with rounded corners, as a path.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y,
                      double width, double height, double radius) {
  cairo->begin_new_sub_path();
  cairo->arc(x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo->arc(x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo->arc(x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo->arc(x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo->close_path();
}

} // namespace

RoundedCorners::RoundedCorners(Gtk::Widget& child, int radius, Argb around, Argb border)
    : m_radius(radius), m_around(around), m_border(border) {
  add(child);
  add_overlay(m_corners);
  set_overlay_pass_through(m_corners, true);
  m_corners.signal_draw().connect(sigc::mem_fun(*this, &RoundedCorners::draw));
}

bool RoundedCorners::draw(const Cairo::RefPtr<Cairo::Context>& cairo) {
  const double width = m_corners.get_allocated_width();
  const double height = m_corners.get_allocated_height();
  // What lies outside the rounded rectangle, in the colour around it.
  cairo->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
  cairo->rectangle(0, 0, width, height);
  roundedRectangle(cairo, 0, 0, width, height, m_radius);
  setSourceColour(cairo->cobj(), m_around);
  cairo->fill();
  // The border, a pixel wide and drawn on whole pixels.
  roundedRectangle(cairo, 0.5, 0.5, width - 1, height - 1, m_radius - 0.5);
  setSourceColour(cairo->cobj(), m_border);
  cairo->set_line_width(1);
  cairo->stroke();
  return false;
}

} // namespace vesk::design
