#include "app/design/components/circular_progress.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/settings.h>

#include <cmath>

namespace vesk::design {
namespace {

constexpr double kTurnMicroseconds = 1'000'000.0;

} // namespace

CircularProgress::CircularProgress(int diameter, double strokeWidth)
    : m_strokeWidth(strokeWidth) {
  set_size_request(diameter, diameter);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  get_accessible()->set_role(Atk::ROLE_PROGRESS_BAR);
  get_accessible()->set_name("Loading");
}

void CircularProgress::on_map() {
  Gtk::DrawingArea::on_map();
  m_tick = add_tick_callback(sigc::mem_fun(*this, &CircularProgress::onTick));
}

void CircularProgress::on_unmap() {
  remove_tick_callback(m_tick);
  m_tick = 0;
  Gtk::DrawingArea::on_unmap();
}

bool CircularProgress::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  if (!get_settings()->property_gtk_enable_animations().get_value()) return true;
  m_turn = std::fmod(static_cast<double>(clock->get_frame_time()), kTurnMicroseconds) /
           kTurnMicroseconds;
  queue_draw();
  return true;
}

bool CircularProgress::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double radius = (std::min(width, height) - m_strokeWidth) / 2.0;
  const double start = m_turn * 2.0 * M_PI - M_PI / 2.0;
  const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
  context->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                           colour.get_alpha());
  context->set_line_width(m_strokeWidth);
  context->set_line_cap(Cairo::LINE_CAP_ROUND);
  context->arc(width / 2.0, height / 2.0, radius, start, start + 1.5 * M_PI);
  context->stroke();
  return true;
}

} // namespace vesk::design
