#pragma once

#include <gtkmm/eventbox.h>

#include <functional>

namespace vesk::design {

// A layer over the whole window for a dialog, sheet or menu: a barrier (dimmed, or clear for
// menus) that dismisses on a tap or Escape, around a panel that keeps its own taps.
class ModalLayer : public Gtk::EventBox {
public:
  ModalLayer(Gtk::Widget& panel, std::function<void()> dismiss, bool dimmed);

  // What holds the panel: position the panel through it (alignment, margins).
  Gtk::EventBox& panelHolder() { return m_panelEvents; }

protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

private:
  std::function<void()> m_dismiss;
  Gtk::EventBox m_panelEvents;
};

} // namespace vesk::design
