#pragma once

#include "app/design/components/g_button.h"
#include "app/features/sessions/session_view.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <optional>

namespace vesk {

// One tab's panes, side by side or stacked, each a session view; over them, while the tab
// broadcasts, the strip that says so. Views stay alive while the tab is hidden.
class TabBody : public Gtk::Box {
public:
  explicit TabBody(SessionViewContext context);

  void present(const SessionTab& tab, bool selected);

private:
  void layOut(const SessionTab& tab);

  SessionViewContext m_context;
  std::optional<SessionTab> m_tab;
  Gtk::Box m_broadcast{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image m_broadcastIcon;
  Gtk::Label m_broadcastText;
  design::GButton m_stop;
  Gtk::Box m_panes;
  std::map<std::string, std::unique_ptr<SessionView>> m_views;
};

} // namespace vesk
