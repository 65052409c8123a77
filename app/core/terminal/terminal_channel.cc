#include "app/core/terminal/terminal_channel.h"

namespace vesk {

void TerminalChannel::listen(DataListener onData, ClosedListener onClosed) {
  m_onData = std::move(onData);
  m_onClosed = std::move(onClosed);
  if (!m_held.empty()) {
    const std::string held = std::exchange(m_held, {});
    if (m_onData) m_onData(held);
  }
  if (m_outputEnded && m_onClosed) m_onClosed();
}

void TerminalChannel::emitOutput(std::string_view bytes) {
  if (bytes.empty() || m_outputEnded) return;
  if (m_onData) {
    m_onData(bytes);
  } else {
    m_held.append(bytes);
  }
}

void TerminalChannel::endOutput() {
  if (m_outputEnded) return;
  m_outputEnded = true;
  if (m_onClosed) m_onClosed();
}

} // namespace vesk
