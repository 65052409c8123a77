// Command history in the real app with a real local shell, typed into as a person types: what
// is remembered (only what the shell echoed, not a private or edited line), the suggestions
// under the terminal and picking one, a lock and a restart, and nothing in the clear on disk.
#include "app/core/app_paths.h"
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/looks.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using Commands = std::vector<std::string>;

// The signed-in app with a local shell open on the sessions destination.
class ShellApp {
public:
  explicit ShellApp(const testing::SyncServer& server, int width = 1100,
                    const char* theme = "light")
      : m_app((Gtk::Main::init_gtkmm_internals(), server), width, theme) {
    m_app.signIn();
    openShell();
  }

  testing::RealApp& app() { return m_app; }
  VeskApp& vesk() { return *m_app.app(); }
  CommandHistory& history() { return vesk().history(); }
  Commands remembered() { return history().commandsOf("local"); }
  TerminalEmulator& terminal() { return *vesk().sessions().byId(m_id)->terminal; }

  void openShell() {
    vesk().navigation().set(ShellDestination::sessions);
    testing::settle();
    m_app.press("Open a local shell");
    ASSERT_TRUE(m_app.waitFor([&] {
      const std::optional<std::string> active = vesk().sessions().activeSession().value();
      return active &&
             vesk().sessions().byId(*active)->phase == SessionPhase::connected;
    }));
    m_id = *vesk().sessions().activeSession().value();
    testing::click(terminal().widget());
  }
  // Whether the row the cursor is on comes to show text.
  bool echoed(const std::string& text) {
    return m_app.waitFor(
        [&] { return testing::cursorRow(terminal()).find(text) != std::string::npos; });
  }
  void type(const std::string& text) {
    testing::typeText(terminal().widget(), text);
    ASSERT_TRUE(echoed(text)) << text;
  }
  void enter() { testing::pressKey(terminal().widget(), GDK_KEY_Return); }
  void typeAndEnter(const std::string& text) {
    type(text);
    enter();
  }
  void emptyLine() { testing::pressChord(terminal().widget(), {GDK_KEY_Control_L, GDK_KEY_u}); }
  // Waits until the shell has run what was entered and prints marker.
  void waitForShell() {
    static int count = 0;
    const std::string marker = "ready-" + std::to_string(++count);
    const std::string command = " echo " + marker; // a leading space: not remembered
    testing::typeText(terminal().widget(), command);
    ASSERT_TRUE(echoed(command));
    enter();
    ASSERT_TRUE(m_app.waitFor([&] {
      return testing::terminalText(terminal()).find("\n" + marker) != std::string::npos;
    }));
  }

private:
  testing::RealApp m_app;
  std::string m_id;
};

// Every file under folder holds none of the texts.
bool noFileHolds(const std::string& folder, const Commands& texts) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    for (const std::string& text : texts) {
      if (content.str().find(text) != std::string::npos) {
        ADD_FAILURE() << entry.path() << " holds " << text;
        return false;
      }
    }
  }
  return true;
}

TEST(HistoryUiTest, EnteredCommandsAreRememberedAsTheShellShowedThemAndSuggested) {
  testing::SyncServer server;
  testing::makeAccount(server);
  {
    ShellApp shell(server);
    testing::runUntilDone(shell.history().clear()); // what earlier tests left
    // Ctrl+U drops what was typed before it.
    shell.type("ls -la");
    shell.emptyLine();
    shell.typeAndEnter("cd /tmp");
    ASSERT_TRUE(shell.app().waitFor([&] { return shell.remembered() == Commands{"cd /tmp"}; }));
    // A bracketed paste is a typed line; a paste of two lines is not.
    vte_terminal_paste_text(shell.terminal().vte(), "echo pasted");
    ASSERT_TRUE(shell.echoed("echo pasted"));
    shell.enter();
    vte_terminal_paste_text(shell.terminal().vte(), "echo one\necho two");
    ASSERT_TRUE(shell.echoed("echo two"));
    shell.enter();
    // A line edited with the arrow keys, and one that starts with a space.
    shell.type("echo x");
    testing::pressKey(shell.terminal().widget(), GDK_KEY_Left);
    shell.type("y");
    shell.enter();
    shell.typeAndEnter(" echo private");
    // What a prompt does not echo.
    shell.typeAndEnter("read -s -p 'Secret: ' answer");
    ASSERT_TRUE(shell.echoed("Secret: "));
    testing::typeText(shell.terminal().widget(), "hunter2-marker");
    testing::settle();
    shell.enter();
    shell.typeAndEnter("echo history-marker-5521");
    shell.waitForShell();
    EXPECT_EQ(shell.remembered(), (Commands{"echo history-marker-5521",
                                            "read -s -p 'Secret: ' answer", "echo pasted",
                                            "cd /tmp"}));

    // Two characters bring the suggestions; picking one types the rest.
    shell.type("ec");
    ASSERT_TRUE(shell.app().waitFor(
        [&] { return shell.app().button("Complete: echo pasted") != nullptr; }));
    EXPECT_NE(shell.app().button("Complete: echo history-marker-5521"), nullptr);
    EXPECT_EQ(shell.app().button("Complete: cd /tmp"), nullptr);
    shell.app().press("Complete: echo pasted");
    ASSERT_TRUE(shell.echoed("echo pasted"));
    EXPECT_TRUE(shell.app().waitFor(
        [&] { return shell.app().button("Complete: echo pasted") == nullptr; }))
        << "nothing longer to suggest";
    shell.emptyLine();

    // Locking forgets at once; after the unlock the first suggestion loads what was stored.
    ASSERT_TRUE(shell.app().waitFor([&] { return !shell.history().savePending(); }));
    shell.vesk().navigation().set(ShellDestination::hosts); // unlocking comes back to it
    testing::settle();
    shell.app().press("Lock");
    EXPECT_TRUE(shell.remembered().empty());
    shell.app().signIn();
    shell.vesk().navigation().set(ShellDestination::sessions);
    testing::settle();
    testing::click(shell.terminal().widget());
    shell.type("cd");
    EXPECT_TRUE(shell.app().waitFor(
        [&] { return shell.app().button("Complete: cd /tmp") != nullptr; }));
    shell.emptyLine();
  }
  // After a restart, the same; and no file of the app holds a command in the clear.
  ShellApp again(server);
  again.type("cd");
  EXPECT_TRUE(
      again.app().waitFor([&] { return again.app().button("Complete: cd /tmp") != nullptr; }));
  EXPECT_TRUE(noFileHolds(dataDirectory(), {"history-marker-5521", "hunter2-marker"}));
}

using testing::Look;

class SuggestionStripUiTest : public ::testing::TestWithParam<Look> {};

TEST_P(SuggestionStripUiTest, ShowsThePickedCommandsUnderTheTerminal) {
  const Look look = GetParam();
  testing::SyncServer server;
  testing::makeAccount(server);
  ShellApp shell(server, look.width, look.theme);
  testing::runUntilDone(shell.history().clear());
  for (const char* command : {"git stash list", "git status --short", "git stash"}) {
    shell.history().add("local", command);
  }
  shell.type("git st");
  ASSERT_TRUE(shell.app().waitFor(
      [&] { return shell.app().button("Complete: git stash list") != nullptr; }));
  testing::settle();
  shell.app().screenshot(std::string("suggestions-") + look.theme + "-" + look.name);
  GtkWidget* strip = testing::findWidget(shell.app().window(), [](GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return gtk_widget_get_mapped(widget) && name &&
           std::string(name) == "Suggestions from history";
  });
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(gtk_widget_get_allocated_height(strip), 44);
  shell.emptyLine();
  EXPECT_TRUE(shell.app().waitFor([&] { return !gtk_widget_get_mapped(strip); }))
      << "hidden with nothing typed";
}

INSTANTIATE_TEST_SUITE_P(Looks, SuggestionStripUiTest, testing::everyLook(), testing::lookName);

} // namespace
} // namespace vesk
