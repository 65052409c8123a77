#pragma once

#include "app/core/api/account_info.h"
#include "app/core/api/auth_tokens.h"
#include "app/models/vault_item.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

enum class VaultStatus { starting, signedOut, locked, unlocked };

// Everything screens see of the vault. Immutable once published: a change publishes a whole
// new state (copy, change the fields, publish).
struct VaultState {
  VaultStatus status = VaultStatus::starting;
  std::optional<AccountInfo> account;
  // All items, tombstones included, in the repository's order; empty unless unlocked.
  std::vector<VaultItem> items;
  std::int64_t revision = 0; // the server revision this device has synchronised up to
  bool syncing = false;
  bool offline = false; // the last contact with the server found it unreachable
  std::optional<SystemTime> lastSyncAt;
  std::optional<std::string> syncMessage; // the last sync's failure sentence
  // Pending items the server refused (too large, say), with its sentence; they stay pending
  // and are offered again by later syncs.
  std::map<std::string, std::string> refusedPushes;
  std::string serverUrl;
  bool quickUnlockAvailable = false; // a quick-unlock key is stored on this device
  bool quickUnlockEnabled = false;   // the user's choice
  bool keychainAvailable = true;     // the secret store worked the last time it was used

  // The items that are not deleted, in order.
  std::vector<VaultItem> live() const;
  std::vector<VaultItem> ofKind(VaultItemKind kind) const;
  // The first item with that id, tombstones included.
  const VaultItem* byId(const std::string& id) const;
  int pendingCount() const;

  bool operator==(const VaultState&) const = default;
};

// The live item with that id holding a payload of type P, or nothing.
template <typename P> const P* liveItemOf(const VaultState& vault, const std::string& id) {
  const VaultItem* item = vault.byId(id);
  if (!item || item->deleted) return nullptr;
  return std::get_if<P>(&item->payload);
}

// The lists screens show, derived from a state.
// Live hosts, most recently connected first (never connected last), then by name ignoring case.
std::vector<VaultItem> hostsOf(const VaultState& state);
// Live credentials, and live SSH keys, by name ignoring case.
std::vector<VaultItem> credentialsOf(const VaultState& state);
std::vector<VaultItem> sshKeysOf(const VaultState& state);
// Live known hosts by KnownHostPayload::keyFor; a later item with the same key wins.
std::map<std::string, KnownHostPayload> knownHostsOf(const VaultState& state);

} // namespace vesk
