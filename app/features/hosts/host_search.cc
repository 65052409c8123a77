/*
 * Filters vault items by a plain substring search that ignores case, keeping their order and
 * returning pointers instead of copies.
 */
#include "app/features/hosts/host_search.h"

#include "app/core/lower_case.h"
#include "app/core/trimmed.h"

namespace vesk {
namespace {

// Only text is lowered here; query must already be in lower case.
bool contains(const std::string& text, const std::string& query) {
  return lowerCase(text).find(query) != std::string::npos;
}

bool matches(const HostPayload& host, const std::string& query) {
  if (contains(host.name, query) || contains(host.hostname, query) ||
      contains(host.username, query)) {
    return true;
  }
  for (const std::string& tag : host.tags) {
    if (contains(tag, query)) return true;
  }
  return false;
}

} // namespace

std::vector<const VaultItem*> matchingHosts(const std::vector<VaultItem>& hosts,
                                            const std::string& searchText) {
  // "  Web " becomes "web" and finds "WebServer".
  const std::string query = lowerCase(trimmed(searchText));
  std::vector<const VaultItem*> found;
  for (const VaultItem& item : hosts) {
    const auto* host = std::get_if<HostPayload>(&item.payload);
    // Items that are not hosts are left out even when the query is empty.
    if (host && (query.empty() || matches(*host, query))) found.push_back(&item);
  }
  return found;
}

} // namespace vesk
