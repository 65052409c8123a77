/*
 * Finds the overlay that encloses a widget and shows one timed snack message on it. The search
 * walks up the parents, starting with the widget itself. showSnack replaces the message and
 * restarts the countdown, whose callback deletes the snack widget and so takes it off the overlay.
 */
#include "app/design/overlay_host.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <chrono>

namespace vesk::design {
namespace {

// How long a snack message stays: the usual toolkit time for a transient notice.
constexpr std::chrono::milliseconds kSnackTime{4000};

class Snack : public Gtk::Box {
public:
  Snack(const std::string& message, GTone tone) : m_label(message) {
    get_style_context()->add_class("g-snack");
    if (tone != GTone::info) get_style_context()->add_class(toneClass(tone));
    get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
    get_accessible()->set_name(message);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_END);
    set_margin_bottom(24);
    set_size_request(420, -1);
    m_label.set_xalign(0.0);
    m_label.set_line_wrap(true);
    pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }

private:
  Gtk::Label m_label;
};

} // namespace

OverlayHost::OverlayHost() { get_style_context()->add_class("g-overlay-host"); }

OverlayHost::~OverlayHost() = default;

OverlayHost* OverlayHost::of(Gtk::Widget& widget) {
  for (Gtk::Widget* ancestor = &widget; ancestor; ancestor = ancestor->get_parent()) {
    if (auto* host = dynamic_cast<OverlayHost*>(ancestor)) return host;
  }
  return nullptr;
}

void OverlayHost::showSnack(const std::string& message, GTone tone) {
  // The old countdown goes first: left running, it would remove a message shown at 3 s after just
  // 1 s.
  m_snackTimer.reset();
  m_snack = std::make_unique<Snack>(message, tone);
  add_overlay(*m_snack);
  // Clicks go through to the screen beneath.
  set_overlay_pass_through(*m_snack, true);
  m_snackTimer = SourceHandle::timeout(kSnackTime, [this] {
    m_snack.reset();
    return false;
  });
}

} // namespace vesk::design
