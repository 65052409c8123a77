// The sessions screen's views of sessions that are not (or no longer) a running terminal: a
// shell that did not start, a lost connection over the last screen, the host-key question in
// both forms and a sign-in question, driven with real input; screenshots in both themes.
#include "app/core/failure.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/sessions/sessions_screen.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The sessions screen in a window, over a manager whose local shells the test decides.
class ScreenWindow {
public:
  // Members are initialised in declaration order, so the comma expression in front of the shell
  // sets up gtkmm before the window and the other widgets below are constructed.
  ScreenWindow(SessionManager::LocalShell shell, int width, design::Brightness brightness)
      : m_sessions((Gtk::Main::init_gtkmm_internals(), std::move(shell))),
        m_brightness(brightness) {
    m_style.apply(brightness);
    m_screen = std::make_unique<SessionsScreen>(
        SessionViewContext{.sessions = m_sessions,
                           .platform = m_platform,
                           .prefs = m_prefs,
                           .brightness = [this] { return m_brightness; }},
        m_navigation);
    m_layers.add(*m_screen);
    m_window.set_default_size(width, 640);
    m_window.add(m_layers);
    m_window.show_all();
    // The window has to be on screen first, because shows accepts only mapped labels and the input
    // helpers act on real widgets.
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
  }

  SessionManager& sessions() { return m_sessions; }
  GtkWidget* window() { return GTK_WIDGET(m_window.gobj()); }
  // Gives false after five seconds instead of failing, so the caller picks ASSERT or EXPECT.
  // Settling afterwards lets pending work finish before the test presses something on the view it
  // has just seen.
  bool shows(const std::string& text) {
    const bool shown = testing::runLoopUntil(
        [&] {
          GtkWidget* label = testing::findVisibleLabel(window(), text);
          return label && gtk_widget_get_mapped(label);
        },
        5s);
    testing::settle();
    return shown;
  }
  // A missing button fails the test but returns only from this method; the calling test goes on to
  // its next line.
  void press(const std::string& name) {
    GtkWidget* button = testing::findButtonNamed(window(), name);
    ASSERT_NE(button, nullptr) << name;
    testing::click(button);
  }
  void screenshot(const std::string& name) {
    testing::writeScreenshot(window(), std::string(VESK_SCREENSHOT_DIR) + "/" + name + ".png");
  }

private:
  // The order of these members matters: the screen comes last, so it is destroyed first, while the
  // sessions, preferences, platform and navigation it was given still exist.
  SessionManager m_sessions;
  design::Brightness m_brightness;
  TerminalPrefsController m_prefs;
  PlatformRegistry m_platform;
  ShellNavigation m_navigation{ShellDestination::sessions};
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  design::OverlayHost m_layers;
  std::unique_ptr<SessionsScreen> m_screen;
};

// Throws from the opener itself, so no channel ever exists; the message is expected word for word
// on the card.
SessionManager::LocalShell failing() {
  return [](int, int) -> std::unique_ptr<TerminalChannel> {
    throw Failure("Failed to create PTY: No such file or directory");
  };
}

// Every call makes a new channel, so a reconnect or a duplicate gets its own output and its own
// drop. The lines end in \r\n because a terminal needs the carriage return to go back to the first
// column.
SessionManager::LocalShell dropping() {
  return [](int, int) -> std::unique_ptr<TerminalChannel> {
    return std::make_unique<testing::DroppedChannel>(
        "$ tail -f /var/log/syslog\r\nDec 15 10:02:11 web-1 nginx: reloaded\r\n",
        "The network link went down.");
  };
}

TEST(SessionCardsUiTest, AFailedShellOffersToTryAgainOrClose) {
  ScreenWindow screen(failing(), 1000, design::Brightness::light);
  const std::string id = screen.sessions().openLocal();
  ASSERT_TRUE(screen.shows("The local shell did not start"));
  EXPECT_TRUE(screen.shows("The connection failed."));
  EXPECT_TRUE(screen.shows("Failed to create PTY: No such file or directory"));
  // Closing removes the session itself, not only its card, so the lookup by id turns null and the
  // empty screen follows.
  screen.press("Close tab");
  ASSERT_TRUE(testing::runLoopUntil([&] { return screen.sessions().byId(id) == nullptr; }));
  EXPECT_TRUE(screen.shows("No open sessions"));
}

TEST(SessionCardsUiTest, ALostConnectionShowsItsLastScreenUnderTheCard) {
  ScreenWindow screen(dropping(), 1000, design::Brightness::light);
  const std::string id = screen.sessions().openLocal();
  ASSERT_TRUE(screen.shows("Connection to Local shell lost"));
  EXPECT_TRUE(screen.shows("The network link went down."));
  GtkWidget* terminal = screen.sessions().byId(id)->terminal->widget();
  EXPECT_TRUE(gtk_widget_get_mapped(terminal)); // the last screen, under the card
  // A screen with no live link must not take the keyboard focus.
  EXPECT_FALSE(gtk_widget_get_can_focus(terminal));
  // The card's text is the same before and after the second drop, so the test waits for a
  // different terminal widget as proof that the reconnect took place.
  screen.press("Reconnect"); // a new screen, whose link drops again
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return screen.sessions().byId(id)->terminal->widget() != terminal; }));
  EXPECT_FALSE(gtk_widget_get_mapped(terminal)); // the old screen left the pane
  EXPECT_TRUE(screen.shows("Connection to Local shell lost"));

  // In a split, a press anywhere in a lost pane (here on its card) focuses it.
  const std::string other = *screen.sessions().duplicate(id, PaneAxis::horizontal);
  // The duplicate runs the same dropping shell, so it ends up closed as well and both panes are
  // lost ones.
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return screen.sessions().byId(other)->phase == SessionPhase::closed; }));
  // The focus starts on the duplicate; without this check the final expectation could hold without
  // the press doing anything.
  ASSERT_EQ(screen.sessions().tabs().tabOf(id)->focused, other);
  // Looked up again because the reconnect replaced the terminal widget.
  GtkWidget* lost = screen.sessions().byId(id)->terminal->widget();
  testing::movePointerTo(lost);
  testing::clickButton(lost, 1);
  EXPECT_TRUE(
      testing::runLoopUntil([&] { return screen.sessions().tabs().tabOf(id)->focused == id; }));
}

TEST(SessionCardsUiTest, QuestionsAreAnsweredOnTheirCards) {
  ScreenWindow screen(dropping(), 1000, design::Brightness::light);
  const std::string id = screen.sessions().openLocal();
  ASSERT_TRUE(screen.shows("Connection to Local shell lost"));
  TaskScope waiting;
  std::optional<bool> trusted;
  // The lambda captures nothing and takes the task and the result as parameters. A coroutine keeps
  // its parameters in its own frame, whereas captures would live in the lambda object, which is
  // gone at the end of this statement while the coroutine is still waiting.
  waiting.spawn([](Task<bool> asked, std::optional<bool>& out) -> Task<void> {
    out = co_await std::move(asked);
  }(screen.sessions().attemptOf(id).askAboutHostKey(HostKeyPrompt{.host = "db.example.com",
                                                                  .port = 2222,
                                                                  .keyType = "ssh-ed25519",
                                                                  .fingerprint = "SHA256:abc"}),
                                                               trusted));
  // The port given in the prompt, 2222, is part of the title.
  ASSERT_TRUE(screen.shows("First connection to db.example.com:2222"));
  // The file name in the command follows the key type: ssh-ed25519 gives ssh_host_ed25519_key.pub.
  EXPECT_TRUE(screen.shows("Run  ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub  on the server "
                           "to see the same value."));
  screen.press("Accept and pin");
  // The optional stays empty until the card resumes the waiting coroutine, which tells "not
  // answered yet" apart from an answer of false.
  ASSERT_TRUE(testing::runLoopUntil([&] { return trusted.has_value(); }));
  EXPECT_TRUE(*trusted);

  std::optional<SessionManager::Answers> answers;
  waiting.spawn([](Task<SessionManager::Answers> asked, std::optional<SessionManager::Answers>& out)
                    -> Task<void> {
    out = co_await std::move(asked);
  }(screen.sessions().attemptOf(id).askForInput(
                        AuthPrompt{.prompts = {{.echo = true, .text = "Username: "},
                                               {.echo = false, .text = "Password: "}}}),
                    answers));
  ASSERT_TRUE(screen.shows("Local shell is asking for more"));
  // The field goes by its prompt without the trailing colon and space: "Username: " becomes
  // "Username".
  GtkWidget* user = testing::findField(screen.window(), "Username");
  ASSERT_NE(user, nullptr);
  testing::click(user);
  testing::typeText(user, "ada");
  testing::pressKey(user, GDK_KEY_Return); // on to the next field
  // The same widget is passed, but Return has moved the focus to the password field. The two
  // separate answers expected below show that the keys go to the focused field.
  testing::typeText(user, "s3cret");
  testing::pressKey(user, GDK_KEY_Return); // the last: answers both
  ASSERT_TRUE(testing::runLoopUntil([&] { return answers.has_value(); }));
  // Answers come back in the order of the prompts.
  EXPECT_EQ(*answers, (SessionManager::Answers{{SecretText("ada"), SecretText("s3cret")}}));
}

// Finds a mapped tab by the start of its accessible name, so a name that carries more after the
// title still matches. The null check on the name comes before the string is built from it, since
// a widget may have no accessible name.
GtkWidget* tabNamed(GtkWidget* window, const std::string& startsWith) {
  return testing::findWidget(window, [&](GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return gtk_widget_get_mapped(widget) &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-session-tab") &&
           name && std::string(name).rfind(startsWith, 0) == 0;
  });
}

TEST(SessionCardsUiTest, TheTabMenuAndCloseButtonFollowTheTab) {
  ScreenWindow screen(SessionManager::defaultLocalShell(), 1000, design::Brightness::light);
  const std::string first = screen.sessions().openLocal();
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return screen.sessions().byId(first)->phase == SessionPhase::connected; }));
  testing::settle();
  // Looks the tab up on each call and opens its menu with the secondary button, 3. The "Duplicate"
  // item appearing is the sign that the menu is open.
  auto openMenu = [&] {
    GtkWidget* tab = tabNamed(screen.window(), "Local shell");
    testing::movePointerTo(tab);
    testing::clickButton(tab, 3);
    ASSERT_TRUE(testing::runLoopUntil([&] { return testing::findMenuItem("Duplicate"); }));
  };
  // Kept to compare with the tab found after the list of tabs has changed.
  GtkWidget* firstTab = tabNamed(screen.window(), "Local shell");
  openMenu(); // one tab of one pane
  EXPECT_NE(testing::findMenuItem("Close"), nullptr);
  // With a single pane this item is left out altogether, while "Close other tabs" below is present
  // but disabled because there is no other tab.
  EXPECT_EQ(testing::findMenuItem("Type in all panes"), nullptr);
  EXPECT_FALSE(
      testing::hasAccessibleState(testing::findMenuItem("Close other tabs"), ATK_STATE_ENABLED));
  testing::click(testing::findMenuItem("Duplicate")); // a second tab
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return screen.sessions().tabs().tabs().value().size() == 2; }));
  // Switching the active tab is one more change, after the added tab, that the first tab's widget
  // has to survive.
  screen.sessions().setActiveSession(first);
  testing::settle();
  // The tab stays the widget it was while the tabs change (a press on it is never lost), and a
  // long press opens its menu too.
  ASSERT_EQ(tabNamed(screen.window(), "Local shell"), firstTab);
  bool menuWhileHeld = false;
  // The callback runs during the press and records whether the menu is already open then; the wait
  // further down checks that it is still open afterwards.
  testing::longPress(firstTab, [&] { menuWhileHeld = testing::findMenuItem("Duplicate"); });
  EXPECT_TRUE(menuWhileHeld);
  ASSERT_TRUE(testing::runLoopUntil([&] { return testing::findMenuItem("Duplicate"); }));
  // There are two tabs now, so the item that was disabled before can be used.
  EXPECT_TRUE(
      testing::hasAccessibleState(testing::findMenuItem("Close other tabs"), ATK_STATE_ENABLED));
  testing::click(testing::findMenuItem("Close other tabs"));
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return screen.sessions().sessions().value().size() == 1; }));
  // The count alone would not tell which session was kept; it must be the one whose menu was used.
  EXPECT_NE(screen.sessions().byId(first), nullptr);

  screen.press("Close Local shell"); // the tab's own close button
  ASSERT_TRUE(testing::runLoopUntil([&] { return screen.sessions().sessions().value().empty(); }));
  EXPECT_TRUE(screen.shows("No open sessions"));
}

// Two themes by two widths give four looks with three screenshots each, twelve images in all. Dark
// at 420, for example, writes session-lost-dark-compact.png.
TEST(SessionCardsUiTest, LookInBothThemesWideAndCompact) {
  for (const auto brightness : {design::Brightness::light, design::Brightness::dark}) {
    for (const int width : {1000, 420}) {
      const std::string look =
          std::string(brightness == design::Brightness::light ? "light" : "dark") +
          (width > 840 ? "-wide" : "-compact");
      {
        // The inner block destroys this window before the next one, with the other shell, is
        // opened.
        ScreenWindow screen(failing(), width, brightness);
        screen.sessions().openLocal();
        ASSERT_TRUE(screen.shows("The local shell did not start"));
        screen.screenshot("session-failed-" + look);
      }
      ScreenWindow screen(dropping(), width, brightness);
      const std::string id = screen.sessions().openLocal();
      ASSERT_TRUE(screen.shows("Connection to Local shell lost"));
      screen.screenshot("session-lost-" + look);
      // This question is never answered. The scope is declared after the screen, so it is
      // destroyed first, while the session manager behind the question still exists.
      TaskScope waiting;
      // The earlier key goes into the prompt with the changed verdict, which brings up the other
      // form of the host-key card.
      KnownHostPayload pinned{.keyType = "ssh-ed25519", .fingerprint = "SHA256:old"};
      // The answer is dropped, since only the look of the card matters here.
      waiting.spawn([](Task<bool> asked)
                        -> Task<void> {
        co_await std::move(asked);
      }(screen.sessions().attemptOf(id).askAboutHostKey(HostKeyPrompt{
                            .host = "db.example.com",
                            .keyType = "ssh-ed25519",
                            .fingerprint = "SHA256:Vw8bSPwZXSw1UnpSpl8QyJl4YcHsgvNr1Hm6uS3zL4k",
                            .verdict = HostKeyVerdict::changed,
                            .previous = pinned})));
      ASSERT_TRUE(screen.shows("The key for db.example.com changed"));
      screen.screenshot("session-host-key-changed-" + look);
    }
  }
}

} // namespace
} // namespace vesk
