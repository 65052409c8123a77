#include "app/features/sessions/terminal_feed.h"

#include <algorithm>

namespace vesk {

TerminalFeed::TerminalFeed(VteTerminal* terminal, TerminalChannel& channel, FeedPacer& pacer,
                           std::function<void(std::string_view)> observe)
    : m_terminal(terminal), m_channel(channel), m_pacer(pacer), m_observe(std::move(observe)) {
  m_channel.listen([this](std::string_view bytes) { take(bytes); }, {});
  // What an update parsed either changed the contents or moved the cursor.
  g_signal_connect(m_terminal, "contents-changed", G_CALLBACK(onShown), this);
  g_signal_connect(m_terminal, "cursor-moved", G_CALLBACK(onShown), this);
}

TerminalFeed::~TerminalFeed() {
  g_signal_handlers_disconnect_by_data(m_terminal, this);
  m_channel.listen({}, {});
  if (m_paused) m_channel.setPaused(false);
  if (m_scheduled) m_pacer.forget(*this);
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
  if (m_scheduled) return; // the pacer gives it
  // A little output (an echo, a prompt) shows at once; what follows waits for the pacer.
  m_scheduled = true;
  m_pacer.schedule(*this);
  give(m_pacer.share());
}

void TerminalFeed::onShown(VteTerminal*, gpointer self) {
  static_cast<TerminalFeed*>(self)->m_shown = true;
}

bool TerminalFeed::pace(std::size_t share) {
  // Output that neither changes the screen nor moves the cursor (a mode set) says nothing: after
  // a while the next round goes anyway.
  constexpr int kMostTicksWaited = 8;
  if (queued() == 0) {
    m_scheduled = false;
    m_pacer.forget(*this);
    drain(); // last: what it runs may end this feed
    return false;
  }
  if (!m_shown && ++m_ticksWaited < kMostTicksWaited) return false;
  give(share);
  return true;
}

void TerminalFeed::give(std::size_t share) {
  const std::size_t size = std::min(share, queued());
  const std::string_view slice(m_queue.data() + m_offset, size);
  m_shown = false;
  m_ticksWaited = 0;
  vte_terminal_feed(m_terminal, slice.data(), static_cast<gssize>(slice.size()));
  if (m_observe) m_observe(slice);
  m_offset += size;
  // Given bytes leave the buffer now and then, not at every slice.
  if (m_offset == m_queue.size() || m_offset > kResumeBelow) {
    m_queue.erase(0, m_offset);
    m_offset = 0;
  }
  if (m_paused && queued() < kResumeBelow) {
    m_paused = false;
    m_channel.setPaused(false); // may hand over more at once
  }
}

} // namespace vesk
