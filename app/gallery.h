#pragma once

#include "app/core/async/task_scope.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

namespace vesk {

// Every design-system component in its variants, sizes and states, in either theme: a page for
// looking at and taking screenshots of ("vesk --gallery").
class Gallery : public Gtk::Box {
public:
  explicit Gallery(design::Brightness brightness);
  void showTheme(design::Brightness brightness);

private:
  Gtk::Box& section(const std::string& title);
  template <typename W, typename... Args> W& make(Args&&... args);

  design::ThemeStyle m_style;
  design::OverlayHost m_host;
  Gtk::ScrolledWindow m_scroller;
  Gtk::Box m_page;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
  TaskScope m_overlays; // last: ends the open overlays first
};

} // namespace vesk
