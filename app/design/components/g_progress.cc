#include "app/design/components/g_progress.h"

#include "app/design/theme.h"

#include <cmath>

namespace vesk::design {

std::string GProgress::percentText(double fraction) {
  return std::to_string(std::lround(fraction * 100.0)) + "%";
}

GProgress::GProgress(const std::string& label, std::optional<double> fraction)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), m_text(label), m_row(Gtk::ORIENTATION_HORIZONTAL),
      m_label(label) {
  get_style_context()->add_class("g-progress");
  m_label.set_halign(Gtk::ALIGN_START);
  m_label.get_style_context()->add_class("g-progress-label");
  m_percent.get_style_context()->add_class("g-progress-percent");
  m_row.pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_end(m_percent, Gtk::PACK_SHRINK);
  pack_start(m_row, Gtk::PACK_SHRINK);
  pack_start(m_bar, Gtk::PACK_SHRINK);
  get_accessible()->set_role(Atk::ROLE_PROGRESS_BAR);
  show_all();
  m_percent.set_no_show_all(true);
  setFraction(fraction);
}

void GProgress::setLabel(const std::string& label) {
  if (label == m_text) return;
  m_text = label;
  m_label.set_text(label);
  get_accessible()->set_name(label);
}

void GProgress::setFraction(std::optional<double> fraction) {
  // The label, the bar and what assistive technology hears change only with the percentage.
  const long percent = fraction ? std::lround(*fraction * 100.0) : -1;
  if (m_percentShown == percent) return;
  m_percentShown = percent;
  m_percent.set_visible(fraction.has_value());
  if (fraction) {
    m_pulse.reset();
    const std::string percent = percentText(*fraction);
    m_percent.set_text(percent);
    m_bar.set_fraction(std::clamp(*fraction, 0.0, 1.0));
    get_accessible()->set_name(m_text);
    get_accessible()->set_description(std::to_string(std::lround(*fraction * 100.0)) +
                                      " percent");
    return;
  }
  get_accessible()->set_name(m_text);
  get_accessible()->set_description("");
  if (!m_pulse.active()) {
    m_pulse = SourceHandle::timeout(std::chrono::milliseconds(100), [this] {
      if (motionOf(motion::statusChange).count() > 0) m_bar.pulse();
      return true;
    });
  }
}

} // namespace vesk::design
