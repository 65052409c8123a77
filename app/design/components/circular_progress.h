#pragma once

#include <gtkmm/drawingarea.h>

namespace vesk::design {

// An indeterminate circular progress indicator: a three-quarter arc, in the CSS colour of its
// node, that turns once a second. It stands still when the desktop turns animations off.
class CircularProgress : public Gtk::DrawingArea {
public:
  CircularProgress(int diameter, double strokeWidth);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;

private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  double m_strokeWidth;
  double m_turn = 0.0; // 0..1 of a full turn
};

} // namespace vesk::design
