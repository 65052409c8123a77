// A flood of output in a terminal, timed alone: the loop stays live, the queue bounded, and
// Ctrl+C stops the flood at once.
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/run_loop.h"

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

} // namespace
} // namespace vesk
