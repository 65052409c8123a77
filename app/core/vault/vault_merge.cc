#include "app/core/vault/vault_merge.h"

#include "app/core/async/parallel_for.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"

#include <glib.h>

#include <unordered_map>

namespace vesk {

std::vector<VaultItem> mergeRemote(const std::vector<VaultItem>& local,
                                   const std::vector<RemoteItem>& remote, const SecretBuffer& key) {
  // Open the server's copies first, spread over the cores; nothing where one does not open.
  std::vector<std::optional<VaultPayload>> payloads(remote.size());
  parallelFor(remote.size(), [&](std::size_t i) {
    const RemoteItem& incoming = remote[i];
    if (incoming.deleted) return;
    try {
      payloads[i] =
          payloadFromJson(vault_crypto::decryptItem(incoming.ciphertext, incoming.id, key));
    } catch (const CryptoFailure& failure) {
      g_debug("Skipping item %s: %s", incoming.id.c_str(), failure.message().c_str());
    } catch (const FormatFailure& failure) { // opens, but is not a payload this app reads
      g_debug("Skipping item %s: %s", incoming.id.c_str(), failure.detail().c_str());
    }
  });

  std::vector<VaultItem> merged = local;
  std::unordered_map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < merged.size(); ++i) positions.try_emplace(merged[i].id, i);

  for (std::size_t index = 0; index < remote.size(); ++index) {
    const RemoteItem& incoming = remote[index];
    const auto found = positions.find(incoming.id);
    VaultItem* current = found == positions.end() ? nullptr : &merged[found->second];
    // A pending change stays when it is not older than the server's copy, and when the server's
    // copy is the very revision it was made on (this device's own earlier push coming back,
    // stamped with the server's later clock: nothing newer was made elsewhere).
    if (current && current->pendingPush &&
        (current->updatedAt >= incoming.updatedAt || current->rev == incoming.rev)) {
      continue;
    }

    VaultItem next{.id = incoming.id,
                   .rev = incoming.rev,
                   .createdAt = incoming.createdAt,
                   .updatedAt = incoming.updatedAt,
                   .deleted = incoming.deleted,
                   .pendingPush = false};
    if (!incoming.deleted) {
      if (!payloads[index]) continue; // it did not open: the local item stays as it was
      next.payload = std::move(*payloads[index]);
    } else if (current) {
      next.payload = current->payload;
      next.createdAt = current->createdAt;
    }
    if (current) {
      *current = std::move(next);
    } else {
      positions.emplace(next.id, merged.size());
      merged.push_back(std::move(next));
    }
  }
  return merged;
}

} // namespace vesk
