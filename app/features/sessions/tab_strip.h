#pragma once

#include "app/core/async/task_scope.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_interactive.h"
#include "app/features/sessions/session_manager.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk {

// One tab of the strip, drawn from its focused session: the phase icon, the label (with the
// number of further panes), the broadcast mark, and its close button.
class SessionTabButton : public design::GInteractive {
public:
  SessionTabButton(const SessionTab& tab, const SessionState& focused, bool selected,
                   std::function<void()> select, std::function<void()> close,
                   std::function<void(std::pair<int, int>)> menu);

  // "db +2": the focused session's tab title and the number of the other panes.
  static std::string labelOf(const SessionTab& tab, const SessionState& focused);

protected:
  bool on_button_press_event(GdkEventButton* event) override;

private:
  std::function<void(std::pair<int, int>)> m_menu;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image m_phase;
  Gtk::Label m_label;
  Gtk::Image m_broadcast;
  design::GIconButton m_close;
};

// The tabs of the open sessions, scrolling sideways, and the button that opens a local shell.
class TabStrip : public Gtk::Box {
public:
  explicit TabStrip(SessionManager& sessions);

  void present(const std::vector<SessionTab>& tabs, const std::string& selectedTab);

private:
  Task<void> tabMenu(SessionTab tab, std::pair<int, int> at);

  SessionManager& m_sessions;
  Gtk::ScrolledWindow m_scroller;
  Gtk::Box m_tabs{Gtk::ORIENTATION_HORIZONTAL, 4};
  design::GIconButton m_open;
  std::vector<std::unique_ptr<SessionTabButton>> m_buttons;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
