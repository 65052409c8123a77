#include "app/features/sessions/terminal_feed.h"

#include <algorithm>

namespace vesk {

TerminalFeed::TerminalFeed(VteTerminal* terminal, TerminalChannel& channel,
                           std::function<void(std::string_view)> observe)
    : m_terminal(terminal), m_channel(channel), m_observe(std::move(observe)) {
  m_channel.listen([this](std::string_view bytes) { take(bytes); }, {});
}

TerminalFeed::~TerminalFeed() {
  m_channel.listen({}, {});
  if (m_paused) m_channel.setPaused(false);
  drain(); // nothing more will be given: whoever waits stops waiting
}

void TerminalFeed::whenDrained(std::function<void()> drained) {
  m_drained = std::move(drained);
  if (queued() == 0) drain();
}

void TerminalFeed::drain() {
  if (m_drained) std::exchange(m_drained, {})();
}

void TerminalFeed::take(std::string_view bytes) {
  m_queue.append(bytes);
  if (!m_paused && queued() > kPauseAbove) {
    m_paused = true;
    m_channel.setPaused(true);
  }
  if (m_ticker.active()) return; // this tick's slice was given: the rest waits for the next
  // A little output (an echo, a prompt) shows at once; what follows within the tick waits, so
  // the emulator never gets more than a slice per tick.
  giveSlice();
  m_ticker = SourceHandle::timeout(kTick, [this] { return tick(); });
}

bool TerminalFeed::tick() {
  giveSlice();
  if (queued() > 0) return true;
  m_ticker.reset();
  drain(); // last: what it runs may end this feed
  return false;
}

void TerminalFeed::giveSlice() {
  const std::size_t size = std::min(kSliceBytes, queued());
  if (size > 0) {
    const std::string_view slice(m_queue.data() + m_offset, size);
    vte_terminal_feed(m_terminal, slice.data(), static_cast<gssize>(slice.size()));
    if (m_observe) m_observe(slice);
    m_offset += size;
  }
  // Given bytes leave the buffer now and then, not at every slice.
  if (m_offset == m_queue.size() || m_offset > 4 * kSliceBytes) {
    m_queue.erase(0, m_offset);
    m_offset = 0;
  }
  if (m_paused && queued() < kResumeBelow) {
    m_paused = false;
    m_channel.setPaused(false); // may hand over more at once
  }
}

} // namespace vesk
