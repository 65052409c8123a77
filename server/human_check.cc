/*
 * Issues visits of the form "nonce.time.signature" and decides whether one that comes back may
 * pass. The time travels inside the visit under the signature, so issuing one stores nothing here.
 * The store is asked only after all other checks succeed.
 */
#include "server/human_check.h"

namespace vesk::sync {

std::string HumanCheck::signatureOf(const std::string& nonce, std::int64_t shownAt) const {
  // The leading label keeps a visit's hash apart from hashes of other kinds of text under the same
  // key.
  return tokenFrom(m_key.keyedHash({}, "human-visit\n" + nonce + "." + std::to_string(shownAt)));
}

std::string HumanCheck::newVisit(std::int64_t now) const {
  // The nonce must hold no dot, since pass() splits at the first two.
  const std::string nonce = newToken();
  return nonce + "." + std::to_string(now) + "." + signatureOf(nonce, now);
}

HumanCheck::Verdict HumanCheck::pass(const std::string& visit, std::int64_t now) {
  const std::size_t first = visit.find('.');
  const std::size_t second = first == std::string::npos ? first : visit.find('.', first + 1);
  if (second == std::string::npos) return Verdict::invalid;
  const std::string nonce = visit.substr(0, first);
  const std::string shown = visit.substr(first + 1, second - first - 1);
  std::int64_t shownAt = 0;
  try {
    shownAt = std::stoll(shown);
  } catch (const std::logic_error&) {
    return Verdict::invalid;
  }
  // std::stoll also takes "+12", " 12", "012" and "12x"; only "12" survives the way back to text.
  if (std::to_string(shownAt) != shown) return Verdict::invalid; // one spelling per visit
  const std::string signature = visit.substr(second + 1);
  const std::string expected = signatureOf(nonce, shownAt);
  // The signature comes first, so the times compared after it are ones this server wrote.
  if (!sameBytes(Blob(signature.begin(), signature.end()),
                 Blob(expected.begin(), expected.end())) ||
      now - shownAt > kVisitLifetimeMs || now < shownAt) {
    return Verdict::invalid;
  }
  // A visit shown at 1000 is too soon at 2499, can pass from 2500 and expires after 601000. Too
  // soon doesn't spend it, so the same visit may be sent again.
  if (now - shownAt < kMinimumLookMs) return Verdict::tooSoon;
  return m_store.spendHumanVisit(digestOf(visit), shownAt + kVisitLifetimeMs) ? Verdict::passed
                                                                              : Verdict::invalid;
}

} // namespace vesk::sync
