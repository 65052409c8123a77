#include "app/core/vault/vault_state.h"

#include <glib.h>

#include <algorithm>

namespace vesk {
namespace {

// The name with its case folded in every alphabet, so that "Émile" and "émile" are one name to
// the order.
std::string lowered(const std::string& text) {
  gchar* folded = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = folded;
  g_free(folded);
  return result;
}

// Live items of a kind, by name ignoring case.
std::vector<VaultItem> byName(const VaultState& state, VaultItemKind kind) {
  std::vector<VaultItem> items = state.ofKind(kind);
  std::stable_sort(items.begin(), items.end(), [](const VaultItem& a, const VaultItem& b) {
    return lowered(a.name()) < lowered(b.name());
  });
  return items;
}

std::int64_t lastConnectedAt(const VaultItem& item) {
  return std::get<HostPayload>(item.payload).lastConnectedAt.value_or(0);
}

} // namespace

std::vector<VaultItem> VaultState::live() const {
  std::vector<VaultItem> result;
  for (const VaultItem& item : items) {
    if (!item.deleted) result.push_back(item);
  }
  return result;
}

std::vector<VaultItem> VaultState::ofKind(VaultItemKind kind) const {
  std::vector<VaultItem> result;
  for (const VaultItem& item : items) {
    if (!item.deleted && item.kind() == kind) result.push_back(item);
  }
  return result;
}

const VaultItem* VaultState::byId(const std::string& id) const {
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const VaultItem& item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

int VaultState::pendingCount() const {
  return static_cast<int>(std::count_if(items.begin(), items.end(),
                                        [](const VaultItem& item) { return item.pendingPush; }));
}

std::vector<VaultItem> hostsOf(const VaultState& state) {
  std::vector<VaultItem> hosts = state.ofKind(VaultItemKind::host);
  std::stable_sort(hosts.begin(), hosts.end(), [](const VaultItem& a, const VaultItem& b) {
    const std::int64_t left = lastConnectedAt(a);
    const std::int64_t right = lastConnectedAt(b);
    if (left != right) return left > right;
    return lowered(a.name()) < lowered(b.name());
  });
  return hosts;
}

std::vector<VaultItem> credentialsOf(const VaultState& state) {
  return byName(state, VaultItemKind::credential);
}

std::vector<VaultItem> sshKeysOf(const VaultState& state) {
  return byName(state, VaultItemKind::sshKey);
}

std::map<std::string, KnownHostPayload> knownHostsOf(const VaultState& state) {
  std::map<std::string, KnownHostPayload> known;
  for (const VaultItem& item : state.ofKind(VaultItemKind::knownHost)) {
    const auto& payload = std::get<KnownHostPayload>(item.payload);
    known.insert_or_assign(KnownHostPayload::keyFor(payload.hostname, payload.port), payload);
  }
  return known;
}

} // namespace vesk
