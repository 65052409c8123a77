/*
 * Covers a change of screen with a snapshot that loses opacity frame by frame until it is gone.
 * begin() draws the covered widget into an image and starts a tick callback, tick() turns frame
 * time into an opacity, and on_draw() paints the image with it.
 */
#include "app/design/theme_fade.h"

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace vesk::design {

ThemeFade::ThemeFade() {
  set_no_show_all(true);
  set_can_focus(false);
}

void ThemeFade::begin(Gtk::Widget& covered, std::chrono::milliseconds duration) {
  const int width = covered.get_allocated_width();
  const int height = covered.get_allocated_height();
  if (duration.count() == 0 || width <= 1 || height <= 1 || !covered.get_mapped()) return;
  hide();
  m_before = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  const Cairo::RefPtr<Cairo::Context> context = Cairo::Context::create(m_before);
  gtk_widget_draw(covered.gobj(), context->cobj());
  m_duration = duration;
  m_opacity = 1;
  show();
  queue_draw();
  if (m_ticking) remove_tick_callback(m_ticking);
  m_start = 0;
  m_ticking = add_tick_callback(sigc::mem_fun(*this, &ThemeFade::tick));
}

bool ThemeFade::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  // Zero means no frame has come yet: the fade is timed from its first frame, not from begin().
  if (m_start == 0) m_start = now;
  // Frame times are in microseconds: 75,000 of them into a 150 ms fade make gone 0.5 and the
  // opacity 0.5.
  const double gone = double(now - m_start) / 1000.0 / double(m_duration.count());
  m_opacity = std::max(0.0, 1.0 - gone);
  queue_draw();
  if (m_opacity > 0) return true;
  // Returning false ends the callback, so its id is forgotten here and a later begin() does not
  // remove it again.
  m_ticking = 0;
  m_before.clear();
  hide();
  return false;
}

bool ThemeFade::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  if (!m_before) return false;
  context->set_source(m_before, 0, 0);
  context->paint_with_alpha(m_opacity);
  return true;
}

} // namespace vesk::design
