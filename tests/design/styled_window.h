#pragma once

#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <utility>
#include <vector>

namespace vesk::design::testing {

// A window with the app's stylesheet in one brightness, holding the controls under test in a
// column.
class StyledWindow {
public:
  explicit StyledWindow(Brightness brightness = Brightness::dark)
      : m_column(Gtk::ORIENTATION_VERTICAL, 12) {
    m_style.apply(brightness);
    m_window.set_default_size(480, 400);
    m_column.set_margin_top(24);
    m_column.set_margin_start(24);
    m_column.set_margin_end(24);
    m_host.add(m_column);
    m_window.add(m_host);
  }

  template <typename W, typename... Args> W& add(Args&&... args) {
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W& reference = *widget;
    m_column.pack_start(reference, Gtk::PACK_SHRINK);
    m_widgets.push_back(std::move(widget));
    return reference;
  }

  OverlayHost& host() { return m_host; }
  Gtk::Window& window() { return m_window; }

  void show() {
    m_window.show_all();
    EXPECT_TRUE(vesk::testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    m_window.present();
    vesk::testing::settle();
  }

private:
  // gtkmm's wrappers must be ready before the first member that uses them.
  struct GtkmmReady {
    GtkmmReady() { Gtk::Main::init_gtkmm_internals(); }
  } m_ready;
  ThemeStyle m_style;
  Gtk::Window m_window;
  OverlayHost m_host;
  Gtk::Box m_column;
  std::vector<std::unique_ptr<Gtk::Widget>> m_widgets;
};

inline GtkWidget* widgetOf(Gtk::Widget& widget) { return GTK_WIDGET(widget.gobj()); }

} // namespace vesk::design::testing
