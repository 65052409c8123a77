/*
 * Keeps each key's event times oldest first, as record appends them. waitFor drops expired ones
 * from the front and erases a key left empty, which lets prune call back() on each list.
 */
#include "server/rate_limiter.h"

namespace vesk::sync {

std::optional<std::int64_t> RateLimiter::waitFor(const std::string& key, std::int64_t now) {
  const auto found = m_events.find(key);
  if (found == m_events.end()) return std::nullopt;
  std::deque<std::int64_t>& events = found->second;
  while (!events.empty() && events.front() <= now - m_windowMs) events.pop_front();
  if (events.empty()) {
    m_events.erase(found);
    return std::nullopt;
  }
  if (static_cast<int>(events.size()) < m_limit) return std::nullopt;
  const std::int64_t freeAt = events.front() + m_windowMs;
  // Rounds up to whole seconds: 1,001 ms left gives 2.
  return std::max<std::int64_t>(1, (freeAt - now + 999) / 1000);
}

void RateLimiter::prune(std::int64_t now) {
  std::erase_if(m_events,
                [&](const auto& entry) { return entry.second.back() <= now - m_windowMs; });
}

void RateLimiter::record(const std::string& key, std::int64_t now) { m_events[key].push_back(now); }

} // namespace vesk::sync
