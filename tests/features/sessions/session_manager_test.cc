// The session manager with real local shells on pseudo-terminals and real terminal emulators:
// opening, typing, broadcast, endings, closing order, reconnecting and questions.
#include "app/core/terminal/pty_channel.h"
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::runLoopUntil;

using testing::cursorRow;
using testing::Sessions;

TEST(SessionManagerTest, ALocalShellRunsWhatIsTypedAndItsExitClosesIt) {
  Sessions sessions;
  // The helper returns once the shell is connected and shows its own prompt, so the input below
  // can't run ahead of the shell.
  const std::string id = sessions.shell();
  const SessionState& shell = sessions.state(id);
  EXPECT_EQ(shell.title, "Local shell");
  EXPECT_EQ(shell.subtitle, "This device");
  EXPECT_EQ(shell.tabTitle(), "Local shell");
  EXPECT_EQ(shell.transport, SessionTransport::local);
  EXPECT_EQ(sessions.manager.activeSession().value(), id);
  // The empty quotes split the word: the terminal shows hel''lo in the typed command, and the
  // shell joins it to hello when it runs. Finding hello at the start of a row therefore proves
  // that the command ran, not just that its letters were echoed.
  sessions.manager.input(id, "echo hel''lo\r");
  EXPECT_TRUE(sessions.shows(id, "\nhello"));

  sessions.manager.input(id, "exit\r"); // an orderly end: the session and its tab go
  // The session leaves the manager while the loop runs, so the reference taken above must not be
  // read from here on; the checks below go through the manager instead.
  ASSERT_TRUE(runLoopUntil([&] { return sessions.manager.byId(id) == nullptr; }));
  EXPECT_TRUE(sessions.manager.tabs().tabs().value().empty());
  EXPECT_EQ(sessions.manager.activeSession().value(), std::nullopt);
}

TEST(SessionManagerTest, BroadcastReachesEveryPaneOfTheTabAndNoOtherTab) {
  Sessions sessions;
  testing::TempDir folder;
  const std::string first = sessions.shell();
  const std::string second = sessions.shell(std::nullopt, PaneAxis::horizontal, first);
  // With no session to stand beside, this shell gets a tab of its own and serves as the control.
  const std::string elsewhere = sessions.shell();
  EXPECT_EQ(sessions.manager.tabs().tabOf(first)->panes, (std::vector<std::string>{first, second}));
  sessions.manager.tabs().setBroadcast(sessions.manager.tabs().tabOf(first)->id, true);
  // Each shell replaces $$ with its own process id, so every shell that receives the line creates
  // a file with a different name. Two files mean two shells ran it, where a fixed name would hide
  // the second one.
  sessions.manager.input(second, "touch " + folder.path() + "/pane-$$\r");
  ASSERT_TRUE(runLoopUntil([&] {
    return std::distance(std::filesystem::directory_iterator(folder.path()),
                         std::filesystem::directory_iterator()) == 2;
  }));
  // The condition never holds, so this just keeps the loop turning for 300 ms. A shell wrongly
  // reached by the broadcast has that time to create a third file before the count is taken again.
  runLoopUntil([] { return false; }, 300ms);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_EQ(testing::terminalText(*sessions.state(elsewhere).terminal).find("touch"),
            std::string::npos);
}

TEST(SessionManagerTest, ALostConnectionKeepsTheScreenWithAMarkAndReconnectStartsAfresh) {
  // The channel factory below captures this flag by reference, so it is declared before the
  // manager and outlives it.
  bool dropNext = true; // the first shell's link drops; the one after reconnecting is real
  Sessions sessions([&](int columns, int rows) -> std::unique_ptr<TerminalChannel> {
    // The exchange returns the old value and leaves false behind: the first call yields the
    // dropping channel, and a later call, such as the one made by the reconnect, starts a real
    // shell.
    if (std::exchange(dropNext, false))
      return std::make_unique<testing::DroppedChannel>("last words\r\n", "The link went down.");
    return PtyChannel::localShell(columns, rows);
  });
  // Opened directly instead of through the shell helper, which would wait for a connected phase
  // and then a prompt that this channel never prints.
  const std::string id = sessions.manager.openLocal();
  const std::string tab = sessions.manager.tabs().tabOf(id)->id;
  // The channel drops from an idle source, so nothing happens to it until the loop runs.
  ASSERT_TRUE(runLoopUntil([&] { return sessions.state(id).phase == SessionPhase::closed; }));
  EXPECT_EQ(sessions.state(id).error, "The link went down.");
  EXPECT_TRUE(sessions.shows(id, "last words\n\n[connection lost]"));
  // A channel that comes late (or twice) is closed, not shown.
  auto late = std::make_unique<testing::DroppedChannel>("last words\r\n", "The link went down.");
  bool lateClosed = false;
  // Closing this channel ends its output, which the second callback reports. No loop is run
  // between the attach and the check, so the channel's own idle drop is not what sets the flag.
  late->listen([](std::string_view) {}, [&] { lateClosed = true; });
  // Kept past the reconnect on purpose: the same handle later plays the outdated attempt.
  SessionAttempt before = sessions.manager.attemptOf(id);
  before.attach(std::move(late));
  EXPECT_TRUE(lateClosed);
  EXPECT_EQ(sessions.state(id).phase, SessionPhase::closed);

  sessions.manager.reconnect(id);
  ASSERT_TRUE(runLoopUntil([&] { return sessions.state(id).phase == SessionPhase::connected; }));
  // What the attempt before the reconnect does next lands nowhere.
  EXPECT_TRUE(before.superseded());
  before.fail("The old attempt failed.");
  EXPECT_EQ(sessions.state(id).phase, SessionPhase::connected);
  auto stale = std::make_unique<testing::DroppedChannel>("stale\r\n", "Gone.");
  bool staleClosed = false;
  stale->listen([](std::string_view) {}, [&] { staleClosed = true; });
  before.attach(std::move(stale));
  EXPECT_TRUE(staleClosed);
  // Reconnecting reuses the session's id and its tab, so the layout around it stays as it was.
  EXPECT_EQ(sessions.manager.tabs().tabOf(id)->id, tab);
  const SessionState& again = sessions.state(id);
  // The mark was written into the earlier screen; its absence shows that the new connection began
  // with an empty one.
  EXPECT_EQ(testing::terminalText(*again.terminal).find("[connection lost]"), std::string::npos);
  EXPECT_EQ(again.terminal->columns(), 80);
  EXPECT_EQ(again.terminal->rows(), 24);
  EXPECT_EQ(again.error, std::nullopt);
}

TEST(SessionManagerTest, ClosingShowsTheTabThatTakesItsPlace) {
  Sessions sessions;
  const std::string a = sessions.manager.openLocal();
  const std::string b = sessions.manager.openLocal();
  const std::string c = sessions.manager.openLocal();
  // Given an axis, duplicate adds a pane to the source's tab; without one, as for the copy of a
  // below, it opens a tab.
  const std::string c2 = *sessions.manager.duplicate(c, PaneAxis::vertical); // a pane beside c
  EXPECT_EQ(sessions.manager.tabs().tabOf(c)->panes, (std::vector<std::string>{c, c2}));
  // The helper names a tab by its first pane, so c2 doesn't appear in this list.
  EXPECT_EQ(sessions.tabOrder(), (std::vector<std::string>{a, b, c}));
  const std::string copy = *sessions.manager.duplicate(a); // a tab right after a's
  EXPECT_EQ(sessions.tabOrder(), (std::vector<std::string>{a, copy, b, c}));

  sessions.manager.setActiveSession(b);
  // Closing is a task, and it has to finish before the active session can be checked. Here b
  // leaves index 2 of a, copy, b, c, and c's tab moves into that index.
  testing::runUntilDone(sessions.manager.close(b));        // the tab now second shows
  EXPECT_EQ(sessions.manager.activeSession().value(), c2); // c's tab, its focused pane
  testing::runUntilDone(sessions.manager.close(c2));       // the other pane of the same tab
  EXPECT_EQ(sessions.manager.activeSession().value(), c);
  // This tab was at index 2 of a, copy, c. Nothing follows it, so the choice falls back to index
  // 1, which is copy.
  testing::runUntilDone(sessions.manager.close(c)); // the last tab: the new last one
  EXPECT_EQ(sessions.manager.activeSession().value(), copy);
  testing::runUntilDone(sessions.manager.closeOthers(a));
  EXPECT_EQ(sessions.tabOrder(), (std::vector<std::string>{a}));
  testing::runUntilDone(sessions.manager.closeTab(a));
  EXPECT_TRUE(sessions.manager.sessions().value().empty());
  EXPECT_EQ(sessions.manager.activeSession().value(), std::nullopt);
}

TEST(SessionManagerTest, SplittingAFullTabOpensTheCopyInANewTabRightAfterIt) {
  Sessions sessions;
  const std::string a = sessions.manager.openLocal();
  // A tab behind a's makes the position visible: without it, "right after a" and "at the end"
  // would look the same.
  const std::string last = sessions.manager.openLocal();
  // Starts at 2 because a is already the first pane; three copies bring the tab to its limit of
  // four.
  for (int pane = 2; pane <= 4; ++pane) sessions.manager.duplicate(a, PaneAxis::horizontal);
  EXPECT_EQ(sessions.manager.tabs().tabOf(a)->panes.size(), 4u);
  // A fifth pane is refused, yet duplicate still returns a session: it goes to a new tab and
  // becomes the active one.
  const std::string fifth = *sessions.manager.duplicate(a, PaneAxis::horizontal);
  EXPECT_EQ(sessions.manager.tabs().tabOf(a)->panes.size(), 4u);
  EXPECT_EQ(sessions.tabOrder(), (std::vector<std::string>{a, fifth, last}));
  EXPECT_EQ(sessions.manager.activeSession().value(), fifth);
}

TEST(SessionManagerTest, QuestionsWaitForTheirAnswerAndAClosedSessionAnswersNo) {
  Sessions sessions;
  const std::string id = sessions.manager.openLocal();
  Task<bool> asked = sessions.manager.attemptOf(id).askAboutHostKey(
      HostKeyPrompt{.host = "db", .keyType = "ssh-ed25519", .fingerprint = "SHA256:x"});
  std::optional<bool> trusted;
  TaskScope waiting;
  // The coroutine gets the task and the result slot as parameters, not captures. Parameters live
  // in its frame, whereas captures would vanish with the temporary lambda while the coroutine is
  // still suspended.
  waiting.spawn([](Task<bool> answer, std::optional<bool>& out) -> Task<void> {
    out = co_await std::move(answer);
  }(std::move(asked), trusted));
  ASSERT_TRUE(
      runLoopUntil([&] { return sessions.state(id).phase == SessionPhase::awaitingHostKey; }));
  EXPECT_EQ(sessions.state(id).hostKeyPrompt->host, "db");
  sessions.manager.resolveHostKey(id, false);
  sessions.manager.resolveHostKey(id, true); // the first answer counts
  // The answer reaches the waiting coroutine through the loop, so the result is awaited here and
  // not read straight after resolving.
  ASSERT_TRUE(runLoopUntil([&] { return trusted.has_value(); }));
  EXPECT_FALSE(*trusted);
  EXPECT_EQ(sessions.state(id).phase, SessionPhase::failed);
  EXPECT_EQ(sessions.state(id).error, "The host key was not accepted, so the connection stopped.");

  std::optional<SessionManager::Answers> answered;
  waiting.spawn([](Task<SessionManager::Answers> answer,
                   std::optional<SessionManager::Answers>& out) -> Task<void> {
    out = co_await std::move(answer);
  }(sessions.manager.attemptOf(id).askForInput(AuthPrompt{.prompts = {{.text = "Code: "}}}),
                                                                answered));
  ASSERT_TRUE(
      runLoopUntil([&] { return sessions.state(id).phase == SessionPhase::awaitingInput; }));
  testing::runUntilDone(sessions.manager.close(id));
  ASSERT_TRUE(runLoopUntil([&] { return answered.has_value(); }));
  // There are two layers of optional: the outer one tells that the question was answered at all,
  // the inner one is empty when no input was given.
  EXPECT_EQ(*answered, std::nullopt); // cancelled

  // A host key still in question when its session closes is not trusted.
  const std::string second = sessions.manager.openLocal();
  // Without the reset, the false left from the first question would satisfy the wait below at
  // once.
  trusted.reset();
  waiting.spawn([](Task<bool> answer, std::optional<bool>& out) -> Task<void> {
    out = co_await std::move(answer);
  }(sessions.manager.attemptOf(second).askAboutHostKey(HostKeyPrompt{.host = "db",
                                                                     .keyType = "ssh-ed25519",
                                                                     .fingerprint = "SHA256:x"}),
                                                                trusted));
  ASSERT_TRUE(
      runLoopUntil([&] { return sessions.state(second).phase == SessionPhase::awaitingHostKey; }));
  testing::runUntilDone(sessions.manager.close(second));
  ASSERT_TRUE(runLoopUntil([&] { return trusted.has_value(); }));
  EXPECT_FALSE(*trusted);
}

} // namespace
} // namespace vesk
