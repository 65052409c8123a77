#pragma once

#include "app/core/source_handle.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/terminal_emulator.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"

#include <gdk/gdkkeysyms.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

// A channel whose far side prints its last words and then goes away without an orderly end.
class DroppedChannel final : public TerminalChannel {
public:
  DroppedChannel(std::string lastWords, std::string message)
      : m_lastWords(std::move(lastWords)), m_message(std::move(message)) {
    m_drop = SourceHandle::idle([this] {
      emitOutput(m_lastWords);
      finish(ChannelEnd{.clean = false, .message = m_message});
      return false;
    });
  }
  void write(std::string_view) override {}
  void resize(int, int, int, int) override {}
  void setPaused(bool) override {}
  void close() override { endOutput(); }

private:
  std::string m_lastWords;
  std::string m_message;
  SourceHandle m_drop;
};

// Clicks the terminal and types line and Return into it, as a person does.
inline void typeLine(GtkWidget* terminal, const std::string& line) {
  ASSERT_NE(terminal, nullptr);
  click(terminal);
  typeText(terminal, line);
  pressKey(terminal, GDK_KEY_Return);
}

// Everything the emulator holds, scrollback included.
inline std::string terminalText(const TerminalEmulator& terminal) {
  std::string text;
  for (const std::string& line : terminal.bufferRows().lines) text += line + "\n";
  return text;
}

// The row the cursor is on.
inline std::string cursorRow(const TerminalEmulator& terminal) {
  glong column = 0;
  glong row = 0;
  vte_terminal_get_cursor_position(terminal.vte(), &column, &row);
  gchar* text = vte_terminal_get_text_range(terminal.vte(), row, 0, row, terminal.columns(),
                                            nullptr, nullptr, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// A session manager with real local shells, and what its tests ask of it.
class Sessions {
public:
  explicit Sessions(SessionManager::LocalShell localShell = {})
      : manager((Gtk::Main::init_gtkmm_internals(),
                 localShell ? std::move(localShell) : SessionManager::defaultLocalShell())) {}

  SessionManager manager;

  const SessionState& state(const std::string& id) {
    const SessionState* found = manager.byId(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
  }
  // A local shell, connected, with a prompt that is easy to find.
  std::string shell(const std::optional<std::string>& after = {}, std::optional<PaneAxis> axis = {},
                    const std::optional<std::string>& beside = {}) {
    const std::string id = manager.openLocal(after, axis, beside);
    EXPECT_TRUE(testing::runLoopUntil([&] { return state(id).phase == SessionPhase::connected; }));
    manager.input(id, "PS1='vesk-ready$ '\r");
    EXPECT_TRUE(shows(id, "vesk-ready$ "));
    return id;
  }
  bool shows(const std::string& id, const std::string& text,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return testing::runLoopUntil(
        [&] {
          const SessionState* session = manager.byId(id);
          return session && terminalText(*session->terminal).find(text) != std::string::npos;
        },
        limit);
  }
  std::vector<std::string> tabOrder() {
    std::vector<std::string> order;
    for (const SessionTab& tab : manager.tabs().tabs().value()) order.push_back(tab.panes.front());
    return order;
  }
};

} // namespace vesk::testing
