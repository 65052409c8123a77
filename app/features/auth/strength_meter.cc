/*
 * Shows a password rating as a coloured bar, a word and a line of advice, and speaks it to
 * assistive technology. rate() looks up the word, CSS tone and fill for a strength, then hands the
 * fill to the bar, whose timer moves m_shown towards it and queues redraws that on_draw() paints.
 * clear() stops that movement and empties the bar.
 */
#include "app/features/auth/strength_meter.h"

#include "app/design/announce.h"
#include "app/design/theme.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

struct Look {
  const char* label;
  const char* tone; // CSS class of the bar and the label
  double fill;
};

// The return after the switch covers a value outside the enumerators, which is shown as weak.
Look lookOf(PasswordStrength strength) {
  switch (strength) {
  case PasswordStrength::tooShort:
    return {"Too short", "danger", 0.15};
  case PasswordStrength::weak:
    return {"Weak", "warning", 0.35};
  case PasswordStrength::fair:
    return {"Fair", "warning", 0.7};
  case PasswordStrength::strong:
    return {"Strong", "success", 1.0};
  }
  return {"Weak", "warning", 0.35};
}

void setTone(Gtk::Widget& widget, const char* tone) {
  auto style = widget.get_style_context();
  // Removes all three tones first, or a rise from weak to strong would leave both "warning" and
  // "success" set. A tone added to lookOf() must be listed here too.
  for (const char* each : {"danger", "warning", "success"}) style->remove_class(each);
  style->add_class(tone);
}

// The standard easing, for a fraction of the time gone.
double eased(double t) { return 1 - std::pow(1 - t, 3); }

} // namespace

StrengthMeter::Bar::Bar() {
  get_style_context()->add_class("vesk-meter");
  set_size_request(-1, 4);
  // Keeps the bar at its own height instead of stretching it to that of the label beside it.
  set_valign(Gtk::ALIGN_CENTER);
  set_hexpand(true);
}

void StrengthMeter::Bar::fillTo(double fraction) {
  // Starts from what is on screen, so a rating that arrives mid-movement carries on from there
  // without a jump.
  m_from = m_shown;
  m_to = fraction;
  m_start = g_get_monotonic_time();
  const auto duration = design::motionOf(std::chrono::milliseconds(200));
  // With no duration the bar jumps to its end; the timer below would divide by zero.
  if (duration.count() == 0) {
    m_shown = m_to;
    queue_draw();
    return;
  }
  m_tick = SourceHandle::timeout(std::chrono::milliseconds(16), [this, duration] {
    // The clock counts microseconds, so this is the share of the duration gone. Halfway, eased()
    // gives 1 - 0.5³ = 0.875, so a move from 0.35 to 0.7 stands at about 0.66. The cap at 1.0
    // stops a late tick from overshooting, and that same tick ends the timer.
    const double gone = double(g_get_monotonic_time() - m_start) / 1000.0 / double(duration.count());
    m_shown = m_from + (m_to - m_from) * eased(std::min(gone, 1.0));
    queue_draw();
    return gone < 1.0;
  });
}

void StrengthMeter::Bar::empty() {
  // The timer stops first, or a later tick would overwrite the zeros.
  m_tick.reset();
  m_from = m_to = m_shown = 0;
  queue_draw();
}

bool StrengthMeter::Bar::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  auto style = get_style_context();
  style->render_background(context, 0, 0, width, height);
  const Gdk::RGBA colour = style->get_color(style->get_state());
  const double filled = width * m_shown;
  if (filled <= 0) return true;
  // Half the height gives round ends; half the filled width takes over when the fill is narrower
  // than that, so the end arcs do not cross. At height 4, a fill of 70 gets radius 2 and a fill of
  // 2 gets radius 1.
  const double radius = std::min(height / 2, filled / 2);
  context->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                           colour.get_alpha());
  context->arc(radius, radius, radius, M_PI, 1.5 * M_PI);
  context->arc(filled - radius, radius, radius, 1.5 * M_PI, 2 * M_PI);
  context->arc(filled - radius, height - radius, radius, 0, 0.5 * M_PI);
  context->arc(radius, height - radius, radius, 0.5 * M_PI, M_PI);
  context->close_path();
  context->fill();
  return true;
}

StrengthMeter::StrengthMeter()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), m_row(Gtk::ORIENTATION_HORIZONTAL, 8) {
  m_label.get_style_context()->add_class("vesk-meter-label");
  m_advice.get_style_context()->add_class("vesk-caption");
  m_advice.set_xalign(0);
  m_advice.set_line_wrap(true);
  m_row.pack_start(m_bar, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_label, Gtk::PACK_SHRINK);
  pack_start(m_row, Gtk::PACK_SHRINK);
  pack_start(m_advice, Gtk::PACK_SHRINK);
  // One live line for assistive technology; its parts are not read on their own.
  get_accessible()->set_role(Atk::ROLE_STATUSBAR);
  m_row.get_accessible()->set_role(Atk::ROLE_INVALID);
  show_all();
}

// Leaves the word and advice as they were; RegisterScreen hides the whole meter right after this
// call.
void StrengthMeter::clear() { m_bar.empty(); }

void StrengthMeter::rate(const PasswordAssessment& assessment) {
  const Look look = lookOf(assessment.strength);
  m_label.set_text(look.label);
  m_advice.set_text(assessment.advice);
  setTone(m_bar, look.tone);
  setTone(m_label, look.tone);
  m_bar.fillTo(look.fill);
  const std::string spoken =
      std::string("Password strength: ") + look.label + ". " + assessment.advice;
  // RegisterScreen rates again on every render with a password typed, even when just the checkbox
  // changed; the comparison keeps the same reading from being spoken twice in a row.
  if (get_accessible()->get_name() != spoken) {
    get_accessible()->set_name(spoken);
    design::announce(*this, spoken); // a live region: each new reading is spoken
  }
}

} // namespace vesk
