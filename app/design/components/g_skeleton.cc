#include "app/design/components/g_skeleton.h"

#include "app/design/theme.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/cssprovider.h>

#include <cmath>

namespace vesk::design {

GSkeleton::GSkeleton(int width, int height, int radius) {
  get_style_context()->add_class("g-skeleton");
  get_style_context()->add_class(radius <= radius::small ? "radius-small" : "radius-control");
  set_size_request(width, height);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  get_accessible()->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  set_opacity(0.6);
  add_tick_callback(sigc::mem_fun(*this, &GSkeleton::onTick));
}

bool GSkeleton::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const double halfCycle = static_cast<double>(motionOf(motion::skeletonPulse).count()) * 1000.0;
  if (halfCycle <= 0.0) {
    set_opacity(0.6);
    return true;
  }
  // 0 → 1 → 0, each way one half cycle.
  const double phase = std::fmod(static_cast<double>(clock->get_frame_time()), 2.0 * halfCycle);
  const double value = phase < halfCycle ? phase / halfCycle : 2.0 - phase / halfCycle;
  set_opacity(0.4 + 0.3 * value);
  return true;
}

GSkeletonList::GSkeletonList(int rows) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  get_accessible()->set_name("Loading");
  for (int row = 0; row < rows; ++row) {
    auto line = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto bars = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto avatar = std::make_unique<GSkeleton>(32, 32, radius::control);
    auto first = std::make_unique<GSkeleton>(firstBarWidth(row), 14, radius::small);
    auto second = std::make_unique<GSkeleton>(secondBarWidth(row), 12, radius::small);
    bars->pack_start(*first, Gtk::PACK_SHRINK);
    bars->pack_start(*second, Gtk::PACK_SHRINK);
    line->pack_start(*avatar, Gtk::PACK_SHRINK);
    line->pack_start(*bars, Gtk::PACK_SHRINK);
    pack_start(*line, Gtk::PACK_SHRINK);
    m_parts.push_back(std::move(first));
    m_parts.push_back(std::move(second));
    m_parts.push_back(std::move(avatar));
    m_parts.push_back(std::move(bars));
    m_parts.push_back(std::move(line));
  }
  show_all();
}

} // namespace vesk::design
