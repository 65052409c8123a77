#pragma once

#include <gtkmm/drawingarea.h>

namespace vesk::design {

// An indeterminate circular progress indicator: a three-quarter arc, in the CSS colour of its
// node, that turns once a second. It stands still when the desktop turns animations off, and
// asks for frames only while it is on screen (a hidden one would keep the window redrawing).
class CircularProgress : public Gtk::DrawingArea {
public:
  CircularProgress(int diameter, double strokeWidth);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;
  void on_map() override;
  void on_unmap() override;

private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  double m_strokeWidth;
  double m_turn = 0.0; // 0..1 of a full turn
  guint m_tick = 0;     // while mapped
};

} // namespace vesk::design
