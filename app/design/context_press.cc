/*
 * Tells a secondary click and a long primary press from an ordinary one. A primary press starts a
 * timer, which release or leave cancels; if it fires first, it opens the menu and marks the coming
 * release as used up.
 */
#include "app/design/context_press.h"

#include <gtkmm/container.h>

#include <chrono>

namespace vesk::design {

ContextPress::ContextPress(Gtk::Widget& widget, std::function<void(std::pair<int, int>)> open)
    : m_widget(widget), m_open(std::move(open)) {}

bool ContextPress::press(const GdkEventButton* event) {
  // Double and triple clicks send extra press events, which must not restart the wait.
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == GDK_BUTTON_SECONDARY) {
    open(event->x, event->y);
    return true;
  }
  if (event->button == GDK_BUTTON_PRIMARY) {
    int pressTime = 500;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_widget.gobj())), "gtk-long-press-time",
                 &pressTime, nullptr);
    const double x = event->x;
    const double y = event->y;
    m_wait = SourceHandle::timeout(std::chrono::milliseconds(pressTime), [this, x, y] {
      m_wait.reset();
      m_longPressed = true;
      open(x, y);
      return false;
    });
  }
  return false;
}

bool ContextPress::release(const GdkEventButton* event) {
  m_wait.reset();
  // Clears the mark as it reads it, so the next ordinary release counts again.
  return event->button == GDK_BUTTON_PRIMARY && std::exchange(m_longPressed, false);
}

void ContextPress::open(double x, double y) {
  int atX = 0;
  int atY = 0;
  m_widget.translate_coordinates(*m_widget.get_toplevel(), static_cast<int>(x),
                                 static_cast<int>(y), atX, atY);
  m_open({atX, atY});
}

} // namespace vesk::design
