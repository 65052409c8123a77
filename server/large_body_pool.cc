/*
 * Keeps count of the bytes held by large bodies, in total, per account and per client, without
 * allocating any of them. take() reserves a share or refuses at once, and each share must go back
 * through giveBack() exactly once, or the unsigned counts drift or wrap.
 */
#include "server/large_body_pool.h"

#include <algorithm>

namespace vesk::sync {
namespace {

// Adds to or takes from what one sender holds, forgetting senders that hold nothing.
void change(std::unordered_map<std::string, std::size_t>& holders, const std::string& who,
            std::size_t add, std::size_t remove) {
  // Creates the entry at 0 for a new sender; the check below removes it again if nothing is held.
  std::size_t& held = holders[who];
  held = held + add - remove;
  if (held == 0) holders.erase(who);
}

std::size_t heldBy(const std::unordered_map<std::string, std::size_t>& holders,
                   const std::string& who) {
  const auto found = holders.find(who);
  return found == holders.end() ? 0 : found->second;
}

} // namespace

std::optional<LargeBodyPool::Share>
LargeBodyPool::take(std::size_t bytes, const std::string& account, const std::string& client) {
  // One account or client may hold a quarter: with a total of 400, one that holds 70 is refused 40
  // more, since only 30 of its 100 are left.
  const std::size_t part = m_total / 4;
  if (bytes > m_total - m_held || bytes > part - std::min(part, heldBy(m_byAccount, account)) ||
      bytes > part - std::min(part, heldBy(m_byClient, client))) {
    return std::nullopt;
  }
  // Nothing is counted until all three limits have agreed, so a refusal has nothing to undo.
  m_held += bytes;
  change(m_byAccount, account, bytes, 0);
  change(m_byClient, client, bytes, 0);
  return Share{bytes, account, client};
}

void LargeBodyPool::giveBack(const Share& share) {
  m_held -= share.bytes;
  change(m_byAccount, share.account, 0, share.bytes);
  change(m_byClient, share.client, 0, share.bytes);
}

} // namespace vesk::sync
