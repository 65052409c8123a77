#pragma once

#include "app/core/source_handle.h"

#include <algorithm>
#include <chrono>

namespace vesk::testing {

// Ticks every 100 ms on the loop and remembers the longest gap between two ticks: a gap much
// over 100 ms is the loop held up by work that should not run on it.
class TickWatch {
public:
  using Clock = std::chrono::steady_clock;

  TickWatch()
      : m_last(Clock::now()), m_timer(SourceHandle::timeout(std::chrono::milliseconds(100), [this] {
          const Clock::time_point now = Clock::now();
          m_longest = std::max(m_longest, now - m_last);
          m_last = now;
          ++m_ticks;
          return true;
        })) {}
  std::chrono::milliseconds longestGap() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
  }
  int ticks() const { return m_ticks; }

private:
  Clock::time_point m_last;
  Clock::duration m_longest{};
  int m_ticks = 0;
  SourceHandle m_timer;
};

} // namespace vesk::testing
