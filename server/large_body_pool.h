#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace vesk::sync {

// Shares out the memory that large request bodies (pushes) may hold while they arrive: at most
// `total` bytes together, and at most a quarter of that for one account or one client, so that
// no single sender keeps everyone else's pushes out.
class LargeBodyPool {
public:
  explicit LargeBodyPool(std::size_t total) : m_total(total) {}

  struct Share {
    std::size_t bytes = 0;
    std::string account;
    std::string client;
  };
  // A share of `bytes` for the account's body from the client, or none when it would take the
  // pool, the account's part or the client's part past its limit.
  std::optional<Share> take(std::size_t bytes, const std::string& account,
                            const std::string& client);
  void giveBack(const Share& share);

private:
  std::size_t m_total;
  std::size_t m_held = 0;
  std::unordered_map<std::string, std::size_t> m_byAccount;
  std::unordered_map<std::string, std::size_t> m_byClient;
};

} // namespace vesk::sync
