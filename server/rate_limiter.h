#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace vesk::sync {

// Counts events per key (an e-mail address, a remote address) in a sliding window and says how
// long a key must wait once it reached the limit. Kept in memory: a restart forgets it.
class RateLimiter {
public:
  RateLimiter(int limit, std::int64_t windowMs) : m_limit(limit), m_windowMs(windowMs) {}

  // Seconds until the key may act again (at least 1), or nothing when it may act now.
  std::optional<std::int64_t> waitFor(const std::string& key, std::int64_t now);
  void record(const std::string& key, std::int64_t now);
  void forget(const std::string& key) { m_events.erase(key); }
  // Forgets the keys whose events have all left the window, so that the map holds only the
  // recent ones.
  void prune(std::int64_t now);
  std::size_t keys() const { return m_events.size(); }

private:
  int m_limit;
  std::int64_t m_windowMs;
  std::map<std::string, std::deque<std::int64_t>> m_events;
};

} // namespace vesk::sync
