// The sessions screen in the real app: local shells opened from its empty state, typed into,
// split through the tab menu, broadcast to, and ended; with screenshots in both themes.
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <filesystem>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The signed-in app on its sessions destination.
class SessionsApp {
public:
  // The comma expression sets up gtkmm's internals before the app member is constructed. The app
  // then signs in first and moves to the sessions screen second, and the constructor returns after
  // the interface has settled.
  explicit SessionsApp(const testing::SyncServer& server, int width = 1100,
                       const char* theme = "light")
      : m_app((Gtk::Main::init_gtkmm_internals(), server), width, theme) {
    m_app.signIn();
    m_app.app()->navigation().set(ShellDestination::sessions);
    testing::settle();
  }

  testing::RealApp& app() { return m_app; }
  SessionManager& sessions() { return m_app.app()->sessions(); }
  const std::vector<SessionState>& open() { return sessions().sessions().value(); }

  // The shown terminal of a session.
  GtkWidget* terminalOf(const std::string& id) {
    // Gives null for an unknown session as well as for one that has no terminal yet; typeLine
    // turns that null into a test failure.
    const SessionState* session = sessions().byId(id);
    return session && session->terminal ? session->terminal->widget() : nullptr;
  }
  void typeInto(const std::string& id, const std::string& line) {
    testing::typeLine(terminalOf(id), line);
  }
  bool shows(const std::string& id, const std::string& text) {
    return testing::runLoopUntil(
        [&] {
          // The session is looked up again on each turn of the loop, because it may end while the
          // text is awaited; a missing session counts as not showing the text.
          const SessionState* session = sessions().byId(id);
          return session &&
                 testing::terminalText(*session->terminal).find(text) != std::string::npos;
        },
        10s);
  }
  GtkWidget* tab(const std::string& startsWith) {
    // A prefix is enough because the accessible name goes on with the tab's state or extra panes.
    // "Local shell, connected" picks a tab with one pane, "Local shell +3" one with four, and
    // plain "Local shell" fits both. Hidden widgets are passed over.
    return testing::findWidget(m_app.window(), [&](GtkWidget* widget) {
      const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
      return gtk_widget_get_mapped(widget) &&
             gtk_style_context_has_class(gtk_widget_get_style_context(widget),
                                         "vesk-session-tab") &&
             name && std::string(name).rfind(startsWith, 0) == 0;
    });
  }
  // Opens the tab's menu with a secondary click and picks the entry.
  void fromTabMenu(const std::string& tabName, const std::string& entry) {
    GtkWidget* found = tab(tabName);
    // A failed assertion here leaves this helper but not the calling test, which carries on with
    // its next line.
    ASSERT_NE(found, nullptr) << tabName;
    testing::movePointerTo(found);
    testing::clickButton(found, 3);
    // The menu comes up in response to the click, so its entry is awaited before it is clicked.
    ASSERT_TRUE(m_app.waitFor([&] { return testing::findMenuItem(entry) != nullptr; })) << entry;
    testing::click(testing::findMenuItem(entry));
    testing::settle();
  }
  // The number the shown navigation puts next to "Sessions".
  std::string sessionCount() {
    // The count carries one of two style classes, and requiring a mapped label picks the one on
    // display. With no such label the result is an empty string, not "0".
    GtkWidget* count = testing::findWidget(m_app.window(), [](GtkWidget* widget) {
      GtkStyleContext* style = gtk_widget_get_style_context(widget);
      return GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
             (gtk_style_context_has_class(style, "vesk-nav-count") ||
              gtk_style_context_has_class(style, "vesk-nav-pill"));
    });
    return count ? gtk_label_get_text(GTK_LABEL(count)) : "";
  }

private:
  testing::RealApp m_app;
};

TEST(SessionsUiTest, LocalShellsOpenSplitBroadcastAndEnd) {
  testing::SyncServer server;
  // The account has to exist before SessionsApp is built, since its constructor signs in.
  testing::makeAccount(server);
  SessionsApp app(server);
  ASSERT_TRUE(app.app().shows("No open sessions"));
  app.app().screenshot("sessions-empty-light-wide");
  app.app().press("Open a local shell");
  // The size is tested first, so the element at index 0 is never read from an empty list.
  ASSERT_TRUE(app.app().waitFor(
      [&] { return app.open().size() == 1 && app.open()[0].phase == SessionPhase::connected; }));
  const std::string first = app.open()[0].id;
  EXPECT_NE(app.tab("Local shell, connected"), nullptr);
  EXPECT_EQ(app.sessionCount(), "1"); // the sidebar counts open sessions
  app.typeInto(first, "echo hel''lo");
  EXPECT_TRUE(app.shows(first, "\nhello"));

  // Split right and down until the tab is full: four panes; then the menu offers no further
  // split.
  for (const char* split : {"Split right", "Split down", "Split down"}) {
    // Waiting for exactly one more session than before keeps the next split from starting on a tab
    // that is still changing. The tab's name gains a suffix as panes are added, but the prefix
    // "Local shell" goes on matching.
    const std::size_t before = app.open().size();
    app.fromTabMenu("Local shell", split);
    ASSERT_TRUE(app.app().waitFor([&] { return app.open().size() == before + 1; })) << split;
  }
  EXPECT_NE(app.tab("Local shell +3"), nullptr);
  // A copy, not a reference: the pane ids stay available in this order after panes have closed,
  // and the steps below address panes by index.
  const SessionTab tab = *app.sessions().tabs().tabOf(first);
  EXPECT_EQ(tab.panes.size(), 4u);
  GtkWidget* found = app.tab("Local shell +3");
  testing::movePointerTo(found);
  testing::clickButton(found, 3);
  ASSERT_TRUE(app.app().waitFor([&] { return testing::findMenuItem("Split right") != nullptr; }));
  // The full tab keeps the entry in its menu but disables it, so looking for its absence would not
  // work.
  EXPECT_FALSE(
      testing::hasAccessibleState(testing::findMenuItem("Split right"), ATK_STATE_ENABLED));
  testing::pressKey(found, GDK_KEY_Escape);
  testing::settle();

  // Typing in all panes reaches each of them, and no other tab.
  app.app().press("Open a local shell");
  ASSERT_TRUE(app.app().waitFor([&] { return app.sessions().tabs().tabs().value().size() == 2; }));
  // Goes back to the tab with four panes, and the wait below confirms it by the number of panes
  // beside the active session.
  testing::click(app.tab("Local shell +3"));
  ASSERT_TRUE(app.app().waitFor([&] {
    const std::optional<std::string> active = app.sessions().activeSession().value();
    return active && app.sessions().tabs().tabOf(*active)->panes.size() == 4;
  }));
  // All five shells must be connected before anything is broadcast; a pane whose shell isn't
  // running yet could miss the line and leave the file count short.
  for (const SessionState& session : app.open()) {
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return app.sessions().byId(session.id)->phase == SessionPhase::connected; }));
  }
  app.fromTabMenu("Local shell +3", "Type in all panes");
  ASSERT_TRUE(app.app().waitFor(
      [&] { return app.app().shows("Typing goes to all 4 panes in this tab."); }));
  testing::TempDir folder;
  // Typed into the second pane, so the line has to reach panes on both sides of it. The process id
  // in the name gives one file per shell, hence four.
  app.typeInto(tab.panes[1], "touch " + folder.path() + "/pane-$$");
  ASSERT_TRUE(testing::runLoopUntil([&] {
    return std::distance(std::filesystem::directory_iterator(folder.path()),
                         std::filesystem::directory_iterator()) == 4;
  }));
  app.app().screenshot("sessions-broadcast-light-wide");
  // The emulator's answer to a program's query (here the cursor's place) goes to that program
  // alone: every shell reads its own answer, and no other.
  app.typeInto(tab.panes[0], "printf '\\033[6n'; read -rs -d R -t 5 own; read -rs -d R -t 1 more;"
                             " echo \"answers: ${own:+one}${more:+ and more}.\"");
  // The printed escape asks the terminal for the cursor position, and the reply ends in R. The
  // first read takes up to that R, and the second waits one more second for a surplus reply. One
  // reply prints "answers: one."; replies shared among the panes would print "answers: one and
  // more." instead. The typed command holds the unexpanded variables, so its echo can't match.
  for (const std::string& pane : tab.panes) {
    EXPECT_TRUE(app.shows(pane, "answers: one."))
        << testing::terminalText(*app.sessions().byId(pane)->terminal);
  }
  // Broadcast must be off before the exit below, or all four shells would receive it and the whole
  // tab would close.
  app.app().press("Stop");
  ASSERT_TRUE(app.app().waitFor(
      [&] { return !app.app().shows("Typing goes to all 4 panes in this tab."); }));

  // An exit closes its pane only.
  app.typeInto(tab.panes[3], "exit");
  // Five sessions were open, four in the split tab and one beside it, so one exit leaves four.
  ASSERT_TRUE(app.app().waitFor([&] { return app.open().size() == 4; }));
  EXPECT_NE(app.tab("Local shell +2"), nullptr);

  // "Close other tabs" from the one-pane tab leaves it alone; its close button closes it.
  const std::string last = app.open().back().id;
  // The shell opened last is at the end of the list; this makes sure it really is the one in its
  // own tab before the rest is closed around it.
  ASSERT_EQ(app.sessions().tabs().tabOf(last)->panes.size(), 1u);
  testing::click(app.tab("Local shell, connected"));
  app.fromTabMenu("Local shell, connected", "Close other tabs");
  // The other tab still had three panes, and closing it ends all of their sessions, which takes
  // the count from four to one.
  ASSERT_TRUE(app.app().waitFor([&] { return app.open().size() == 1; }));
  EXPECT_EQ(app.open().front().id, last);
  app.app().press("Close Local shell");
  ASSERT_TRUE(app.app().waitFor([&] { return app.open().empty(); }));
  EXPECT_TRUE(app.app().shows("No open sessions"));
}

TEST(SessionsUiTest, FindZoomCopyPasteAndClearInATerminal) {
  testing::SyncServer server;
  testing::makeAccount(server);
  SessionsApp app(server);
  const std::string first = app.sessions().openLocal();
  const std::string second = *app.sessions().duplicate(first, PaneAxis::horizontal);
  ASSERT_TRUE(app.app().waitFor([&] {
    return app.sessions().byId(first)->phase == SessionPhase::connected &&
           app.sessions().byId(second)->phase == SessionPhase::connected;
  }));
  app.typeInto(first, "PS1='vesk-ready$ '");
  // Written with escapes, so the typed command itself holds none of the words looked for.
  app.typeInto(first, "printf '\\145rror: x\\nno \\105rror here\\nok\\n\\141\\141\\141\\141\\n'");
  // The octal escapes print "error: x", "no Error here", "ok" and "aaaa". The typed line has
  // \105rror where the output has Error, so this text can come from the output alone.
  ASSERT_TRUE(app.shows(first, "no Error here"));
  GtkWidget* terminal = app.terminalOf(first);

  testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_f});
  GtkWidget* field = testing::findField(app.app().window(), "Find in terminal");
  ASSERT_NE(field, nullptr);
  // Capitals find both "error" and "Error", so case is ignored. Counting starts at the bottom:
  // match 1 is in "no Error here" and match 2 in "error: x" above it.
  testing::typeText(field, "ERROR");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("1 of 2"); }));
  testing::pressKey(field, GDK_KEY_Return); // up to the first line
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("2 of 2"); }));
  testing::pressKey(field, GDK_KEY_Return); // wraps back to the bottom
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("1 of 2"); }));
  gtk_entry_set_text(GTK_ENTRY(field), "");
  // Matches don't overlap: "aaaa" holds "aa" at offsets 0 and 2, which makes two. Counting offset
  // 1 as well would give three.
  testing::typeText(field, "aa");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("1 of 2"); })); // not three
  app.app().screenshot("sessions-find-light-wide");
  testing::pressKey(field, GDK_KEY_Escape);
  EXPECT_EQ(testing::findField(app.app().window(), "Find in terminal"), nullptr);

  // Zoom: up to 28 and no further, and Ctrl+0 back to 14.
  TerminalPrefsController& prefs = app.app().app()->terminalPrefs();
  // Sixteen presses are more than the way from 14 to 28 needs in steps of one, so the last ones
  // push against the upper limit.
  for (int press = 0; press < 16; ++press) {
    testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_equal});
  }
  // Every pane shows the size (in pixels).
  const auto fontSizes = [&] {
    std::vector<int> sizes;
    for (const std::string& pane : {first, second}) {
      // Read from each terminal widget, because the preference alone would not show that both
      // panes took it over. Pango stores sizes multiplied by PANGO_SCALE, hence the division.
      const PangoFontDescription* font = vte_terminal_get_font(VTE_TERMINAL(app.terminalOf(pane)));
      sizes.push_back(pango_font_description_get_size(font) / PANGO_SCALE);
    }
    return sizes;
  };
  EXPECT_TRUE(app.app().waitFor([&] { return prefs.current().fontSize == 28.0; }));
  EXPECT_EQ(fontSizes(), (std::vector<int>{28, 28}));
  testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_0});
  EXPECT_TRUE(app.app().waitFor([&] { return prefs.current().fontSize == 14.0; }));
  EXPECT_EQ(fontSizes(), (std::vector<int>{14, 14}));

  // A selection copied in one pane is pasted into the other.
  VteRegex* regex = vte_regex_new_for_search("ok", -1, 0x00000400u /* multiline */, nullptr);
  // A search is used to make the selection without dragging the pointer: finding a match selects
  // it. The terminal holds its own reference to the regex, so the one from its creation is
  // released right after.
  vte_terminal_search_set_regex(VTE_TERMINAL(terminal), regex, 0);
  vte_regex_unref(regex);
  ASSERT_TRUE(vte_terminal_search_find_previous(VTE_TERMINAL(terminal)));
  testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_c});
  // Copying ends the selection: the menu then offers nothing to copy.
  testing::movePointerTo(terminal);
  testing::clickButton(terminal, 3);
  ASSERT_TRUE(app.app().waitFor([&] { return testing::findMenuItem("Copy") != nullptr; }));
  // The entry stays in the menu when nothing is selected, so its enabled state is what tells.
  EXPECT_FALSE(testing::hasAccessibleState(testing::findMenuItem("Copy"), ATK_STATE_ENABLED));
  testing::pressKey(testing::findMenuItem("Copy"), GDK_KEY_Escape);
  EXPECT_TRUE(app.app().waitFor([&] { return testing::findMenuItem("Copy") == nullptr; }));
  GtkWidget* other = app.terminalOf(second);
  testing::click(other);
  testing::pressChord(other, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_v});
  // No Return follows the paste, so the pasted "ok" and these letters stand together on the
  // command line. Finding "ok-pasted" shows that the paste arrived first and without a line break.
  testing::typeText(other, "-pasted");
  EXPECT_TRUE(app.shows(second, "ok-pasted"));

  // With copy on select, a selection fills the clipboard by itself.
  testing::runUntilDone(prefs.update(
      [](const TerminalPrefs& current) { return current.copyWith({.copyOnSelect = true}); }));
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Emptied because the earlier copy left "ok" there; whatever appears next must come from the new
  // selection.
  gtk_clipboard_set_text(clipboard, "", -1);
  // This search respects case, and the typed command has \105 in place of the E, so the match lies
  // in the printed line.
  regex = vte_regex_new_for_search("no E", -1, 0x00000400u, nullptr);
  vte_terminal_search_set_regex(VTE_TERMINAL(terminal), regex, 0);
  vte_regex_unref(regex);
  ASSERT_TRUE(vte_terminal_search_find_previous(VTE_TERMINAL(terminal)));
  EXPECT_TRUE(testing::runLoopUntil(
      [&] {
        // The call hands over a newly allocated string, or null when the clipboard has no text;
        // the null is checked before comparing, and g_free accepts it.
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        const bool copied = text && std::string(text) == "no E";
        g_free(text);
        return copied;
      },
      5s));

  // Select all takes the scrollback above the screen too.
  app.typeInto(first, "seq -f 'row %03g' 300");
  // The typed command contains the format and the number apart, so "row 300" appears when seq has
  // printed its last line, with the early rows pushed above the screen.
  ASSERT_TRUE(app.shows(first, "row 300"));
  // Copy on select is still on from the step above, so selecting fills the clipboard without a
  // copy shortcut.
  testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_a});
  EXPECT_TRUE(testing::runLoopUntil(
      [&] {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        const std::string copied = text ? text : "";
        g_free(text);
        // Three samples cover the range: a line older than the seq output, its first two rows, and
        // its last one. The line breaks within them show that rows are copied as separate lines.
        return copied.find("no Error here\n") != std::string::npos &&
               copied.find("row 001\nrow 002\n") != std::string::npos &&
               copied.find("row 300\n") != std::string::npos;
      },
      5s));

  // Clear scrollback: the buffer is empty but for the prompt the shell draws again (and a find
  // still reads the rows the emulator renumbered).
  testing::movePointerTo(terminal);
  testing::clickButton(terminal, 3);
  ASSERT_TRUE(
      app.app().waitFor([&] { return testing::findMenuItem("Clear scrollback") != nullptr; }));
  testing::click(testing::findMenuItem("Clear scrollback"));
  EXPECT_TRUE(testing::runLoopUntil(
      [&] {
        // Both conditions are needed: the old text being gone shows the clearing, and the prompt
        // shows that the shell has redrawn and can take the next command.
        const std::string text = testing::terminalText(*app.sessions().byId(first)->terminal);
        return text.find("Error") == std::string::npos &&
               text.find("vesk-ready$ ") != std::string::npos;
      },
      5s))
      << testing::terminalText(*app.sessions().byId(first)->terminal);
  // The quotes keep the searched word out of the typed command, so the single match expected below
  // is the output row.
  app.typeInto(first, "echo af''ter");
  testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_f});
  testing::typeText(testing::findField(app.app().window(), "Find in terminal"), "after");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("1 of 1"); }));
}

TEST(SessionsUiTest, LooksInBothThemesWideAndCompact) {
  testing::SyncServer server;
  testing::makeAccount(server);
  for (const char* theme : {"light", "dark"}) {
    for (const int width : {1100, 600}) {
      // Each of the four combinations of theme and width builds a new app, signed in to the same
      // account on the one server. The app is destroyed at the end of its round.
      SessionsApp app(server, width, theme);
      const std::string look = std::string(theme) + (width > 840 ? "-wide" : "-compact");
      app.app().screenshot("sessions-empty-" + look);
      const auto allConnected = [&] {
        // This also holds for an empty list, so the wait for four panes below checks the number of
        // sessions as well.
        return std::all_of(app.open().begin(), app.open().end(), [](const SessionState& s) {
          return s.phase == SessionPhase::connected;
        });
      };
      const std::string id = app.sessions().openLocal();
      ASSERT_TRUE(app.app().waitFor(allConnected));
      app.typeInto(id, "PS1='vesk$ '; ls /");
      // The typed command doesn't contain "sbin", so seeing it means that the listing was printed
      // before the picture is taken.
      ASSERT_TRUE(app.shows(id, "sbin"));
      app.app().screenshot("sessions-one-tab-" + look);

      const std::string right = *app.sessions().duplicate(id, PaneAxis::horizontal);
      // The tab keeps the axis of its first split, so the vertical requests here add panes without
      // turning the layout. A new pane goes right after its source: this one lands between id and
      // right, and the next one after right.
      app.sessions().duplicate(id, PaneAxis::vertical);
      app.sessions().duplicate(right, PaneAxis::vertical);
      ASSERT_TRUE(app.app().waitFor([&] { return app.open().size() == 4 && allConnected(); }));
      const std::string tab = app.sessions().tabs().tabOf(id)->id;
      app.sessions().tabs().setBroadcast(tab, true);
      testing::settle();
      app.app().screenshot("sessions-four-panes-broadcasting-" + look);
      // The count is of sessions, not tabs: four panes in a single tab give 4.
      EXPECT_EQ(app.sessionCount(), "4"); // the sidebar or the bottom bar counts them
      app.sessions().tabs().setBroadcast(tab, false);

      GtkWidget* terminal = app.terminalOf(id);
      testing::click(terminal);
      testing::pressChord(terminal, {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_f});
      // The dollar sign is taken literally, not as the end of a line. The two matches are the
      // prompt at the bottom and the typed command that set PS1.
      testing::typeText(testing::findField(app.app().window(), "Find in terminal"), "sk$");
      ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("1 of 2"); }));
      app.app().screenshot("sessions-find-" + look);
      // Ends this round's shells while the app still exists, and lets the interface settle before
      // both go away.
      app.sessions().closeAll();
      testing::settle();
    }
  }
}

} // namespace
} // namespace vesk
