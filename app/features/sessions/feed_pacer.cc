#include "app/features/sessions/feed_pacer.h"

#include "app/features/sessions/terminal_feed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vesk {

std::size_t FeedPacer::share() const {
  constexpr std::size_t kLeastShare = 4096;
  return std::max(kLeastShare, m_round / std::max<std::size_t>(1, m_feeds.size()));
}

void FeedPacer::schedule(TerminalFeed& feed) {
  m_feeds.push_back(&feed);
  if (m_ticker.active()) return;
  m_last = std::chrono::steady_clock::now();
  m_slowest = {};
  m_round = std::min(m_round, kFirstRound);
  m_ticker = SourceHandle::timeout(kTick, [this] { return tick(); });
}

void FeedPacer::forget(TerminalFeed& feed) { std::erase(m_feeds, &feed); }

bool FeedPacer::tick() {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::duration<double, std::milli> interval = now - m_last;
  m_last = now;
  m_slowest = std::max(m_slowest, interval);
  // The emulators held the loop too long: the round shrinks at once, in proportion.
  if (interval > kTarget) resize(kTarget / interval);
  const std::size_t share = this->share();
  bool gave = false;
  bool heldBack = false; // a round left output waiting
  for (TerminalFeed* feed : std::vector<TerminalFeed*>(m_feeds)) {
    // A feed that went while an earlier one finished is no longer listed.
    if (std::find(m_feeds.begin(), m_feeds.end(), feed) == m_feeds.end()) continue;
    const std::size_t waiting = feed->queued();
    if (!feed->pace(share)) continue;
    gave = true;
    heldBack = heldBack || waiting > share;
  }
  if (gave) {
    // The last round held the loop for the slowest tick at most: the next may take as much
    // longer as stays within the target (at most half as long again).
    if (heldBack && m_slowest < kTarget) resize(std::min(1.5, kTarget / m_slowest));
    m_slowest = {};
  }
  if (!m_feeds.empty()) return true;
  m_ticker.reset();
  return false;
}

void FeedPacer::resize(double factor) {
  m_round = std::clamp(static_cast<std::size_t>(m_round * factor), kLeastRound, kMostRound);
}

} // namespace vesk
