#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/source_handle.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/context_press.h"
#include "app/design/components/g_interactive.h"
#include "app/design/components/g_os_mark.h"
#include "app/features/sessions/session_manager.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One tab of the strip, drawn from its focused session: the phase icon, the label (with the
// number of further panes), the broadcast mark, and its close button. A secondary click or a
// long press opens its menu at the pointer (in the window's coordinates).
class SessionTabButton : public design::GInteractive {
public:
  SessionTabButton(std::function<void()> select, std::function<void()> close,
                   std::function<void(std::pair<int, int>)> menu);

  // Draws the tab as it is now (the button stays: a press in progress is not lost).
  void present(const SessionTab& tab, const SessionState& focused, bool selected);

  // "db +2": the focused session's tab title and the number of the other panes.
  static std::string labelOf(const SessionTab& tab, const SessionState& focused);

protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  // At most 240 pixels wide: the label is cut with an ellipsis.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

private:
  design::ContextPress m_menuPress;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GOsMark m_phase{14};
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
  std::unique_ptr<SessionTabButton> newButton(const std::string& tabId);
  Task<void> tabMenu(std::string tabId, std::pair<int, int> at);
  // The tab as it is now, or none once it is gone.
  std::optional<SessionTab> current(const std::string& tabId) const;

  SessionManager& m_sessions;
  Gtk::ScrolledWindow m_scroller;
  Gtk::Box m_tabs{Gtk::ORIENTATION_HORIZONTAL, 4};
  design::GIconButton m_open;
  std::map<std::string, std::unique_ptr<SessionTabButton>> m_buttons; // by tab id
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
