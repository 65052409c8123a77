/*
 * Makes the margin around a control act as part of it: a primary press is remembered in m_pressed,
 * and the release that follows inside the bounds activates the control.
 */
#include "app/design/components/g_target.h"

#include "app/design/components/g_interactive.h"

namespace vesk::design {

GTarget::GTarget() {
  set_visible_window(false);
  // With the event window below the child, a control with its own window gets its presses first.
  set_above_child(false);
  set_size_request(kMinimumSize, kMinimumSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void GTarget::setControl(GInteractive& control) {
  m_control = &control;
  control.set_halign(Gtk::ALIGN_CENTER);
  control.set_valign(Gtk::ALIGN_CENTER);
  add(control);
}

bool GTarget::on_button_press_event(GdkEventButton* event) {
  // A double click's extra GDK_2BUTTON_PRESS clears the flag, so its second release activates
  // nothing.
  m_pressed = event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS;
  return m_pressed;
}

bool GTarget::on_button_release_event(GdkEventButton* event) {
  const bool tapped = m_pressed && event->button == GDK_BUTTON_PRIMARY && event->x >= 0 &&
                      event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  m_pressed = false;
  if (tapped && m_control) m_control->activate();
  return tapped;
}

} // namespace vesk::design
