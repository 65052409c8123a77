// The recordings sheet in the real app: a local shell recorded while "Record sessions" is on,
// listed, played back to the screen it ended on, exported through the save dialog and deleted;
// with screenshots in both themes, wide and compact.
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/looks.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// What an emulator's screen shows, row by row (neither holds scrollback here).
std::string screenText(VteTerminal* terminal) {
  char* text = vte_terminal_get_text_range(terminal, 0, 0, vte_terminal_get_row_count(terminal) - 1,
                                           vte_terminal_get_column_count(terminal), nullptr,
                                           nullptr, nullptr);
  std::string shown = text ? text : "";
  g_free(text);
  return shown;
}

// The player's caption: how much has been played, or that it is still opening.
std::string caption(GtkWidget* window) {
  GtkWidget* label = testing::findWidget(window, [](GtkWidget* widget) {
    if (!GTK_IS_LABEL(widget) || !gtk_widget_get_mapped(widget)) return false;
    const std::string text = gtk_label_get_text(GTK_LABEL(widget));
    return text.ends_with("% played") || text == "Opening the recording";
  });
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using testing::Look;

class RecordingsUiTest : public ::testing::TestWithParam<Look> {};

TEST_P(RecordingsUiTest, ARecordedShellIsListedPlayedExportedAndDeleted) {
  const Look look = GetParam();
  testing::SyncServer server;
  testing::makeAccount(server);
  testing::TempDir saved;
  testing::RealApp app((Gtk::Main::init_gtkmm_internals(), server), look.width, look.theme);
  app.signIn();
  VeskApp& vesk = *app.app();
  const std::string suffix = std::string(look.theme) + "-" + look.name;

  testing::runUntilDone(vesk.recordings().deleteAll()); // those of earlier tests
  vesk.openRecordings();
  const bool empty = app.waitFor([&] { return app.shows("No recordings yet"); });
  app.screenshot("recordings-empty-" + suffix);
  ASSERT_TRUE(empty);
  app.press("Close");
  testing::settle();

  // A shell recorded from its first output to its close.
  testing::runUntilDone(vesk.terminalPrefs().update(
      [](const TerminalPrefs& prefs) { return prefs.copyWith({.recordSessions = true}); }));
  SessionManager& sessions = vesk.sessions();
  const std::string id = sessions.openLocal();
  ASSERT_TRUE(app.waitFor([&] { return sessions.byId(id)->phase == SessionPhase::connected; }));
  sessions.input(id, "printf 'recorded %s\\n' $((6*7)); sleep 1; echo after-a-pause\r");
  ASSERT_TRUE(app.waitFor([&] {
    return testing::terminalText(*sessions.byId(id)->terminal).find("\nafter-a-pause") !=
           std::string::npos;
  }));
  const std::string live = screenText(sessions.byId(id)->terminal->vte());
  testing::runUntilDone(sessions.close(id));

  vesk.openRecordings();
  ASSERT_TRUE(app.waitFor([&] { return app.shows("1 recording"); }));
  EXPECT_TRUE(app.shows("Local shell"));
  app.screenshot("recordings-list-" + suffix);

  // Played at 4x to the end: the screen the shell ended on.
  app.press("Local shell");
  ASSERT_TRUE(app.waitFor([&] { return caption(app.window()).ends_with("% played"); }));
  app.press("4x");
  VteTerminal* player = VTE_TERMINAL(testing::findWidget(app.window(), [](GtkWidget* widget) {
    return VTE_IS_TERMINAL(widget) && !vte_terminal_get_input_enabled(VTE_TERMINAL(widget)) &&
           gtk_widget_get_mapped(widget);
  }));
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(app.waitFor([&] {
    return screenText(player).find("recorded 42") != std::string::npos;
  })) << screenText(player);
  app.screenshot("recordings-player-" + suffix);
  ASSERT_TRUE(app.waitFor([&] { return caption(app.window()) == "100% played"; }));
  EXPECT_EQ(screenText(player), live);
  // At the end, "Play" starts again from an empty screen, here at 1x.
  app.press("1x");
  app.press("Play");
  EXPECT_EQ(screenText(player).find("\nafter-a-pause"), std::string::npos);
  ASSERT_TRUE(
      app.waitFor([&] { return screenText(player).find("recorded 42") != std::string::npos; }));
  // "Restart" midway, during the recorded pause: an empty screen that fills again.
  app.press("Restart");
  EXPECT_EQ(screenText(player).find("recorded 42"), std::string::npos);
  EXPECT_TRUE(
      app.waitFor([&] { return screenText(player).find("\nafter-a-pause") != std::string::npos; }));
  testing::pressKey(GTK_WIDGET(player), GDK_KEY_Escape); // the player's sheet closes
  ASSERT_TRUE(app.waitFor([&] { return caption(app.window()).empty(); }));

  // Exported as plain asciicast, where the person chooses.
  app.press("Export Local shell");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Export this recording unencrypted?"); }));
  app.press("Export");
  GtkWindow* dialog = testing::shownFileChooser();
  ASSERT_NE(dialog, nullptr);
  char* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_TRUE(std::string(suggested ? suggested : "").starts_with("Local-shell-"));
  EXPECT_TRUE(std::string(suggested ? suggested : "").ends_with(".cast"));
  g_free(suggested);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), saved.path().c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "shell.cast");
  ASSERT_TRUE(app.waitFor([&] { // the folder is taken in
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = folder && saved.path() == folder;
    g_free(folder);
    return there;
  }));
  gtk_button_clicked(GTK_BUTTON(testing::findButtonNamed(GTK_WIDGET(dialog), "Save")));
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Recording exported"); }));
  const std::string cast = fileText(saved.file("shell.cast"));
  EXPECT_TRUE(cast.starts_with("{\"version\":2,")) << cast.substr(0, 200);
  EXPECT_NE(cast.find("recorded 42"), std::string::npos);
  EXPECT_EQ(cast.find("\"r\""), std::string::npos);
  EXPECT_EQ(cast.find("\"vesk\""), std::string::npos);

  // One deleted after its question, then every other one after theirs.
  const std::shared_ptr<SessionRecorder> other = vesk.recordings().start(80, 24, "", "Other");
  other->output("another session\r\n");
  testing::runUntilDone(other->close());
  ASSERT_TRUE(app.waitFor([&] { return app.shows("2 recordings"); }));
  app.press("Delete Local shell");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Delete this recording?"); }));
  app.screenshot("recordings-delete-question-" + suffix);
  app.press("Delete");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("1 recording"); }));
  EXPECT_EQ(app.button("Delete Local shell"), nullptr);
  app.press("Delete all");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Delete every recording?"); }));
  // The question's own "Delete all", not the footer's behind it.
  GtkWidget* question = testing::findVisibleLabel(app.window(), "Delete every recording?");
  while (question && !testing::findButtonNamed(question, "Delete all")) {
    question = gtk_widget_get_parent(question);
  }
  ASSERT_NE(question, nullptr);
  testing::click(testing::findButtonNamed(question, "Delete all"));
  ASSERT_TRUE(app.waitFor([&] { return app.shows("No recordings yet"); }));
  EXPECT_TRUE(testing::runUntilDone(vesk.recordings().list()).empty());
}

// Whether the session's tab was closed just before the window.
class RecordingsQuitUiTest : public ::testing::TestWithParam<bool> {};

TEST_P(RecordingsQuitUiTest, ClosingTheWindowWaitsForWhatTheRecordingsHold) {
  const bool sessionClosedFirst = GetParam();
  testing::SyncServer server;
  testing::makeAccount(server);
  testing::RealApp app((Gtk::Main::init_gtkmm_internals(), server));
  app.signIn();
  VeskApp& vesk = *app.app();
  testing::runUntilDone(vesk.recordings().deleteAll()); // those of earlier tests
  testing::runUntilDone(vesk.terminalPrefs().update(
      [](const TerminalPrefs& prefs) { return prefs.copyWith({.recordSessions = true}); }));
  const std::string id = vesk.sessions().openLocal();
  ASSERT_TRUE(
      app.waitFor([&] { return vesk.sessions().byId(id)->phase == SessionPhase::connected; }));
  vesk.sessions().input(id, "echo last-$((6*7))\r");
  ASSERT_TRUE(app.waitFor([&] {
    return testing::terminalText(*vesk.sessions().byId(id)->terminal).find("\nlast-42") !=
           std::string::npos;
  }));
  const std::vector<RecordingInfo> listed = testing::runUntilDone(vesk.recordings().list());
  ASSERT_EQ(listed.size(), 1u); // its header went out with the first output
  if (sessionClosedFirst) testing::runUntilDone(vesk.sessions().close(id));
  // The window is asked to close well before the recording's 2 s flush; this test keeps it
  // open once the app lets it go.
  bool letGo = false;
  const gulong keep = g_signal_connect(app.window(), "delete-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) {
                                         *static_cast<bool*>(flag) = true;
                                         return TRUE;
                                       }),
                                       &letGo);
  gtk_window_close(GTK_WINDOW(app.window()));
  ASSERT_TRUE(app.waitFor([&] { return letGo; }));
  g_signal_handler_disconnect(app.window(), keep);
  // When the app lets the window go, the output is in the file.
  const std::string written = fileText(listed[0].path);
  EXPECT_GE(std::count(written.begin(), written.end(), '\n'), 2) << "the header and a frame";
  std::string shown;
  for (const OutputEvent& event : testing::runUntilDone(vesk.recordings().events(listed[0]))) {
    shown += event.text;
  }
  EXPECT_NE(shown.find("last-42"), std::string::npos) << shown; // the output, not the command
}

INSTANTIATE_TEST_SUITE_P(Sessions, RecordingsQuitUiTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "closed_first" : "still_open");
                         });

INSTANTIATE_TEST_SUITE_P(Looks, RecordingsUiTest, testing::everyLook(), testing::lookName);

} // namespace
} // namespace vesk
