// A flood of output in a terminal, timed alone: the loop stays live, the queue bounded, and
// Ctrl+C stops the flood at once; over SSH the paused channel loses nothing.
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/vault_host_connector.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"
#include "tests/support/unlocked_vault.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::cursorRow;
using testing::runLoopUntil;
using testing::Sessions;

// A flood of output never holds the loop, never queues more than the bound, and Ctrl+C stops
// it at once.
TEST(TerminalFloodTest, AFloodKeepsTheLoopLiveAndStopsAtCtrlC) {
  Sessions sessions;
  const std::string id = sessions.shell();
  Gtk::Window window; // shown, as a pane shows it, so the emulator draws what it parses
  window.set_default_size(900, 600);
  gtk_container_add(GTK_CONTAINER(window.gobj()), sessions.state(id).terminal->widget());
  window.show_all();
  ASSERT_TRUE(runLoopUntil([&] { return window.get_mapped(); }));

  sessions.manager.input(id, "yes 'The quick brown fox jumps over the lazy dog 0123456789' | "
                             "head -c 268435456\r");
  std::size_t mostQueued = 0;
  SourceHandle sampler = SourceHandle::timeout(2ms, [&] {
    mostQueued = std::max(mostQueued, sessions.manager.queuedOutput(id));
    return true;
  });
  auto last = std::chrono::steady_clock::now();
  std::chrono::milliseconds worst{0};
  SourceHandle ticks = SourceHandle::timeout(100ms, [&] {
    const auto now = std::chrono::steady_clock::now();
    worst =
        std::max(worst, std::chrono::duration_cast<std::chrono::milliseconds>(now - last) - 100ms);
    last = now;
    return true;
  });
  runLoopUntil([] { return false; }, 3s);
  EXPECT_LT(worst, 50ms);
  EXPECT_GE(mostQueued, TerminalFeed::kPauseAbove); // it did flood, and the channel paused
  EXPECT_LE(mostQueued, TerminalFeed::kMostQueued);

  const auto interrupted = std::chrono::steady_clock::now();
  sessions.manager.input(id, "\x03");
  ASSERT_TRUE(runLoopUntil(
      [&] { return cursorRow(*sessions.state(id).terminal).find("vesk-ready$") == 0; }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 300ms);
  EXPECT_LT(worst, 50ms);
  gtk_container_remove(GTK_CONTAINER(window.gobj()), sessions.state(id).terminal->widget());
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Over SSH a paused channel leaves the server's output with libssh and the window closed: the
// queue stays bounded and every line arrives, in order.
TEST(TerminalFloodTest, AFloodOverSshStaysBoundedAndLosesNothing) {
  testing::UnlockedVault device;
  testing::KeyedSshd server;
  HostPayload host = server.host("flood");
  host.osId = "debian"; // known and recent: no probe beside the flood
  host.osDetectedAt = now();
  const std::string hostId = testing::runUntilDone(device.vault().saveItem(host));
  testing::runUntilDone(device.vault().saveItem(server.pin()));
  SshService ssh(now);
  PlatformRegistry platform;
  VaultHostConnector connector(device.vault(), ssh, platform, now);
  Gtk::Main::init_gtkmm_internals();
  SessionManager manager(SessionManager::defaultLocalShell(), &connector);
  const std::string id = manager.openTerminal(*device.vault().state().value().byId(hostId));
  ASSERT_TRUE(
      runLoopUntil([&] { return manager.byId(id)->phase == SessionPhase::connected; }, 20s));
  Gtk::Window window;
  window.set_default_size(900, 600);
  gtk_container_add(GTK_CONTAINER(window.gobj()), manager.byId(id)->terminal->widget());
  window.show_all();
  ASSERT_TRUE(runLoopUntil([&] { return window.get_mapped(); }));

  manager.input(id, "seq 1 3000000; echo flood-$((1+1))-over\r");
  std::size_t mostQueued = 0;
  SourceHandle sampler = SourceHandle::timeout(2ms, [&] {
    mostQueued = std::max(mostQueued, manager.queuedOutput(id));
    return true;
  });
  // Done when the last line stands above the cursor (two rows are cheap to read).
  VteTerminal* vte = manager.byId(id)->terminal->vte();
  const auto rowAboveCursor = [vte] {
    glong column = 0;
    glong row = 0;
    vte_terminal_get_cursor_position(vte, &column, &row);
    gchar* text =
        vte_terminal_get_text_range(vte, row - 1, 0, row - 1, 200, nullptr, nullptr, nullptr);
    std::string line = text ? text : "";
    g_free(text);
    return line;
  };
  ASSERT_TRUE(runLoopUntil([&] { return rowAboveCursor().rfind("flood-2-over", 0) == 0; }, 90s))
      << rowAboveCursor() << " queued " << manager.queuedOutput(id);
  EXPECT_GE(mostQueued, TerminalFeed::kPauseAbove);
  EXPECT_LE(mostQueued, TerminalFeed::kMostQueued);
  // The scrollback's last lines are the numbers up to the last, each once, in order.
  const std::string text = testing::terminalText(*manager.byId(id)->terminal);
  const std::size_t end = text.find("\nflood-2-over");
  std::size_t at = end;
  for (long expected = 3000000; expected > 2995000; --expected) {
    const std::size_t start = text.rfind('\n', at - 1);
    ASSERT_NE(start, std::string::npos);
    ASSERT_EQ(text.substr(start + 1, at - start - 1), std::to_string(expected));
    at = start;
  }
  gtk_container_remove(GTK_CONTAINER(window.gobj()), manager.byId(id)->terminal->widget());
  manager.closeAll();
}

} // namespace
} // namespace vesk
