#pragma once

#include "app/core/source_handle.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace vesk {

class TerminalFeed;

// The clock of every terminal feed. An emulator parses all it was given in one go on its next
// update, and waits a while after each update, so a feed gives it one round of output per
// update: the next round goes once the emulator has shown the last one. The size of a round
// follows the loop: a tick that comes late means the emulators' last update held the loop too
// long, and rounds shrink in proportion; updates on time let them grow. So the loop is never
// held long, and a fast machine is not slowed down by a fixed slice. A round is shared evenly
// among the feeds that have output waiting.
class FeedPacer {
public:
  static constexpr std::chrono::milliseconds kTick{8};
  // How long the emulators' work may hold the loop at a time.
  static constexpr std::chrono::milliseconds kTarget{30};
  static constexpr std::size_t kLeastRound = 16 * 1024;
  static constexpr std::size_t kMostRound = 8 * 1024 * 1024;
  // The most a first round after a quiet spell takes: the output that starts may parse slower
  // than the last did.
  static constexpr std::size_t kFirstRound = 256 * 1024;

  FeedPacer() = default;
  FeedPacer(const FeedPacer&) = delete;
  FeedPacer& operator=(const FeedPacer&) = delete;

  // What a feed may give in one round.
  std::size_t share() const;
  // The feed is paced every tick until it has nothing left to give.
  void schedule(TerminalFeed& feed);
  void forget(TerminalFeed& feed);

private:
  bool tick();
  void resize(double factor);

  std::vector<TerminalFeed*> m_feeds;
  std::size_t m_round = 64 * 1024;
  // The longest time between two ticks since rounds were last given.
  std::chrono::duration<double, std::milli> m_slowest{};
  std::chrono::steady_clock::time_point m_last;
  SourceHandle m_ticker;
};

} // namespace vesk
