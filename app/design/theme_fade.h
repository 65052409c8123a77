#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <chrono>

namespace vesk::design {

// Makes a change of theme a cross-fade: a picture of the screen as it was is laid over the new
// one and fades out. Put it in an overlay above the screens; it takes no input.
class ThemeFade : public Gtk::DrawingArea {
public:
  ThemeFade();
  // Takes a picture of what covers now (before the new theme applies) and fades it out over
  // duration; a zero duration does nothing.
  void begin(Gtk::Widget& covered, std::chrono::milliseconds duration);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;

private:
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  Cairo::RefPtr<Cairo::ImageSurface> m_before;
  gint64 m_start = 0;
  std::chrono::milliseconds m_duration{0};
  double m_opacity = 0;
  guint m_ticking = 0;
};

} // namespace vesk::design
