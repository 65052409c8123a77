#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/state/shell_destination.h"
#include "app/design/components/g_empty_state.h"
#include "app/features/sessions/tab_body.h"
#include "app/features/sessions/tab_strip.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <map>
#include <memory>
#include <string>

namespace vesk {

// The open sessions: the tab strip over the selected tab's panes, every other tab kept alive
// underneath; with none open, the way to the hosts or to a local shell.
class SessionsScreen : public Gtk::Box {
public:
  SessionsScreen(SessionViewContext context, ShellNavigation& navigation);

private:
  void render();

  SessionViewContext m_context;
  ShellNavigation& m_navigation;
  Gtk::Stack m_body;
  design::GEmptyState m_empty;
  Gtk::Box m_open{Gtk::ORIENTATION_VERTICAL, 0};
  TabStrip m_strip;
  Gtk::Stack m_bodies;
  std::map<std::string, std::unique_ptr<TabBody>> m_tabBodies;
  ScopedConnection m_watch[3];
};

} // namespace vesk
