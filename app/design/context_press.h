#pragma once

#include "app/core/source_handle.h"

#include <gtkmm/widget.h>

#include <functional>
#include <utility>

namespace vesk::design {

// What opens a widget's context menu: a secondary click, or a primary press held as long as the
// desktop's long press (for touch screens and touch pads). The widget hands it its button and
// crossing events; the menu opens at the pointer, in the window's coordinates.
class ContextPress {
public:
  ContextPress(Gtk::Widget& widget, std::function<void(std::pair<int, int>)> open);

  // True when the press opened the menu (a secondary click): the widget takes it no further. A
  // primary press starts the long press's wait and is the widget's as well.
  bool press(const GdkEventButton* event);
  // True when the release ends a long press, which then selects nothing.
  bool release(const GdkEventButton* event);
  // A press that leaves the widget is no long press.
  void leave() { m_wait.reset(); }

private:
  void open(double x, double y);

  Gtk::Widget& m_widget;
  std::function<void(std::pair<int, int>)> m_open;
  SourceHandle m_wait;        // while the primary button is held
  bool m_longPressed = false; // its release then selects nothing
};

} // namespace vesk::design
