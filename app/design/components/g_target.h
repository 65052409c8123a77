#pragma once

#include <gtkmm/eventbox.h>

namespace vesk::design {

class GInteractive;

// Gives a control a hit area of at least 44 × 44: the control keeps its own size, centred, and a
// tap on the margin around it counts as a tap on it.
class GTarget : public Gtk::EventBox {
public:
  static constexpr int kMinimumSize = 44;

  GTarget();
  // The control it holds; called once, before the target is shown.
  void setControl(GInteractive& control);

protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

private:
  GInteractive* m_control = nullptr;
  bool m_pressed = false;
};

} // namespace vesk::design
