#pragma once

#include "app/core/scoped_connection.h"
#include "app/design/brightness.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/settings/terminal_prefs.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Under a terminal, while "suggestions" is on: up to three earlier commands that start with the
// line being typed, as chips showing the typed part muted and the rest; picking one types the
// rest into the session as if it were typed. Hidden while there is nothing to suggest.
class SuggestionStrip : public Gtk::Box {
public:
  SuggestionStrip(SessionManager& sessions, CommandHistory& history, std::string id,
                  TerminalPrefsController& prefs, std::function<design::Brightness()> brightness);

private:
  void refresh();
  void show(const std::string& typed, std::vector<std::string> commands);
  void pick(std::size_t chip);

  SessionManager& m_sessions;
  CommandHistory& m_history;
  std::string m_id;
  TerminalPrefsController& m_prefs;
  std::function<design::Brightness()> m_brightness;
  Gtk::ScrolledWindow m_scroller;
  Gtk::Box m_chips{Gtk::ORIENTATION_HORIZONTAL, 8};
  // One chip per suggestion at most, made once: typing only changes their text.
  std::vector<std::unique_ptr<Gtk::Button>> m_buttons;
  std::string m_typed;                // as the chips show it
  std::vector<std::string> m_shown;   // the commands the chips show
  ScopedConnection m_lineWatch;
  ScopedConnection m_historyWatch;
  ScopedConnection m_prefsWatch;
};

} // namespace vesk
