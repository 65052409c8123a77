#pragma once

#include "app/core/source_handle.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/features/sessions/terminal_emulator.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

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

// Everything the emulator holds, scrollback included.
inline std::string terminalText(const TerminalEmulator& terminal) {
  std::string text;
  for (const std::string& line : terminal.bufferRows().lines) text += line + "\n";
  return text;
}

} // namespace vesk::testing
