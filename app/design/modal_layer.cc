/*
 * Turns a press on the barrier or Escape into a call of the dismiss callback, leaving removal of
 * the layer to its owner.
 */
#include "app/design/modal_layer.h"

#include <gdk/gdkkeysyms.h>

namespace vesk::design {

ModalLayer::ModalLayer(Gtk::Widget& panel, std::function<void()> dismiss, bool dimmed)
    : m_dismiss(std::move(dismiss)) {
  if (dimmed) get_style_context()->add_class("g-barrier");
  set_can_focus(true);
  m_panelEvents.add(panel);
  m_panelEvents.set_halign(Gtk::ALIGN_CENTER);
  m_panelEvents.set_valign(Gtk::ALIGN_CENTER);
  // Returning true stops the press here; passed on to the layer, it would dismiss the panel being
  // clicked.
  m_panelEvents.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  add(m_panelEvents);
  show_all();
}

bool ModalLayer::on_button_press_event(GdkEventButton*) {
  m_dismiss();
  return true;
}

bool ModalLayer::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    m_dismiss();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

} // namespace vesk::design
