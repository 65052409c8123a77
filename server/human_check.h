#pragma once

#include "server/secrets.h"
#include "server/sync_store.h"

#include <cstdint>
#include <string>

namespace vesk::sync {

// The human check's rule: the page hands out a visit, timed and signed with the server key, and
// a pass needs a genuine visit, used once, whose page was shown long enough for a person to
// read it. A script must fetch the page and wait, once per code.
class HumanCheck {
public:
  static constexpr std::int64_t kMinimumLookMs = 1500;
  static constexpr std::int64_t kVisitLifetimeMs = 10 * 60 * 1000;

  enum class Verdict { passed, tooSoon, invalid };

  HumanCheck(const ServerKey& key, SyncStore& store) : m_key(key), m_store(store) {}

  std::string newVisit(std::int64_t now) const;
  // Spends the visit when it passes.
  Verdict pass(const std::string& visit, std::int64_t now);

private:
  std::string signatureOf(const std::string& nonce, std::int64_t shownAt) const;

  const ServerKey& m_key;
  SyncStore& m_store;
};

} // namespace vesk::sync
