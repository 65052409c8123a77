#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/design/brightness.h"
#include "app/features/history/suggestion_strip.h"
#include "app/features/sessions/search_highlights.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/terminal_find_bar.h"
#include "app/features/settings/terminal_prefs.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

namespace vesk {

// What a terminal's menu offers beyond the terminal itself.
enum class TerminalAction { splitRight, splitDown, duplicate };

struct TerminalPaneOptions {
  bool focused = false;
  std::function<void()> focus;                 // a tap, or the menu opening
  std::function<void(TerminalAction)> actions; // none: the menu offers no splits
  bool readOnly = false;                       // a lost session's last screen
};

// A connected terminal session's screen: the session's emulator in the preferences' font and
// colours, with the keyboard shortcuts, the context menu, copy and paste, select all, clear
// scrollback, zoom, copy on select, and a find over the whole scrollback. What is typed reaches the
// session through the manager.
class TerminalPane : public Gtk::Box {
public:
  TerminalPane(SessionManager& sessions, const SessionState& session,
               TerminalPrefsController& prefs, std::function<design::Brightness()> brightness,
               TerminalPaneOptions options);
  ~TerminalPane() override;

  void setFocused(bool focused);
  void copy();
  void paste();
  void selectAll();
  void clearScrollback();
  void openFind();
  void closeFind();
  // -1 goes to the match above, +1 to the one below, wrapping at both ends.
  void step(int direction);

protected:
  void on_map() override;

private:
  void applyLook();
  bool onKey(GdkEventKey* event);
  bool onButton(GdkEventButton* event);
  Task<void> menu(std::pair<int, int> at);
  void selectionChanged();
  void copyAll(); // the whole buffer, scrollback included
  void search();
  void searchAgainIfRewrapped();
  void readRows();
  void paint();
  void reveal(std::size_t row);

  SessionManager& m_sessions;
  std::string m_id;
  std::shared_ptr<TerminalEmulator> m_terminal;
  TerminalPrefsController& m_prefs;
  std::function<design::Brightness()> m_brightness;
  TerminalPaneOptions m_options;
  std::vector<gulong> m_handlers;
  Gtk::ScrolledWindow m_findRow; // holds the find bar
  TerminalFindBar m_findBar;
  SearchHighlights m_highlights;
  BufferRows m_rows; // as last read
  bool m_selectingAll = false;
  bool m_allSelected = false; // by select all: the scrollback counts as selected too
  bool m_rowsStale = true;
  glong m_searchedColumns = 0;      // the width the matches were found at
  std::vector<FindMatch> m_matches; // rows are the emulator's
  int m_current = -1;
  bool m_caseSensitive = false;
  ScopedConnection m_prefsWatch;
  std::unique_ptr<SuggestionStrip> m_suggestions; // while the pane takes input and there is a history
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
