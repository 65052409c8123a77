// VaultRepository: synchronisation with the server (pull, merge, push, the automatic sync).
#include "app/core/async/completer.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/push_records.h"
#include "app/core/vault/vault_merge.h"
#include "app/core/vault/vault_repository.h"

namespace vesk {
namespace {

constexpr std::chrono::seconds kAutoSyncInterval(300);

// The sentence a sync ends with when the server refused some of this device's changes.
std::string refusalMessage(const VaultState& state) {
  const VaultItem* item = state.byId(state.refusedPushes.begin()->first);
  const std::string name = item ? item->name() : std::string();
  if (state.refusedPushes.size() > 1 || name.empty()) {
    return "The sync server did not accept some changes, so they are kept on this device only.";
  }
  return "The sync server did not accept the change to \"" + name +
         "\", so it is kept on this device only.";
}

} // namespace

void VaultRepository::startSyncing() {
  m_work.spawn(runSync());
  startAutoSync();
}

void VaultRepository::startAutoSync() {
  m_autoSync = SourceHandle::timeout(kAutoSyncInterval, [this] {
    m_work.spawn(runSync());
    return true;
  });
}

void VaultRepository::stopSyncing() { m_autoSync.reset(); }

Task<void> VaultRepository::pushPending() {
  if (!m_vaultKey || !m_client->tokens()) co_return;
  std::vector<PushRecord> records;
  auto sent = std::make_shared<std::map<std::string, VaultItem>>(); // to spot later edits
  for (const VaultItem& item : current().items) {
    if (!item.pendingPush) continue;
    records.push_back(PushRecord{
        .id = item.id,
        .ciphertext = item.deleted ? std::string()
                                   : vault_crypto::encryptItem(item.id, payloadToJson(item.payload),
                                                               *m_vaultKey),
        .deleted = item.deleted});
    sent->insert_or_assign(item.id, item);
  }
  if (records.empty()) co_return;
  std::function<void(const AcceptedRevisions&)> accepted =
      [this, sent](const AcceptedRevisions& revisions) {
        VaultState next = current();
        for (VaultItem& item : next.items) {
          const auto answered = revisions.find(item.id);
          if (answered == revisions.end()) continue;
          item.rev = answered->second.value_or(item.rev);
          // An item edited again while this push was on its way stays pending.
          const VaultItem& carried = sent->at(item.id);
          if (item.payload == carried.payload && item.deleted == carried.deleted &&
              item.updatedAt == carried.updatedAt) {
            item.pendingPush = false;
          }
        }
        next.offline = false;
        publish(std::move(next));
      };
  RefusedRecords refused;
  try {
    refused = co_await pushRecords(m_client.get(), std::move(records), std::move(accepted));
  } catch (const OfflineException&) {
    VaultState next = current();
    next.offline = true;
    publish(std::move(next));
    co_return;
  }
  VaultState next = current();
  for (const auto& [id, item] : *sent) next.refusedPushes.erase(id);
  next.refusedPushes.merge(refused);
  publish(std::move(next));
  co_await persist();
}

Task<void> VaultRepository::pull() {
  SyncPage page = co_await m_client->sync(current().revision);
  VaultState merged = current();
  merged.items = mergeRemote(merged.items, page.items, requireKey());
  merged.revision = page.revision;
  merged.offline = false;
  // The server's envelopes of the items taken from it are stored as they are.
  std::unordered_map<std::string_view, const VaultItem*> byId;
  for (const VaultItem& item : merged.items) byId.emplace(item.id, &item);
  std::unordered_map<std::string, std::string> taken;
  for (RemoteItem& remote : page.items) {
    const auto found = byId.find(remote.id);
    const VaultItem* item = found == byId.end() ? nullptr : found->second;
    if (item && !remote.deleted && !item->pendingPush && item->rev == remote.rev &&
        item->updatedAt == remote.updatedAt) {
      taken.insert_or_assign(remote.id, std::move(remote.ciphertext));
    }
  }
  publish(std::move(merged));
  co_await persist(std::move(taken));
  co_await m_local.saveRevision(page.revision);
}

Task<void> VaultRepository::sync() {
  // The sync belongs to the repository: a caller that goes away (a screen closed by locking, or
  // by the very state change the sync publishes) stops waiting, never the sync half-way, which
  // would leave it "syncing" for good.
  auto finished = std::make_shared<Completer<bool>>(false);
  m_work.spawn([](VaultRepository* self, std::shared_ptr<Completer<bool>> done) -> Task<void> {
    co_await self->runSync();
    done->complete(true);
  }(this, finished));
  co_await finished->wait();
}

Task<void> VaultRepository::runSync() {
  if (!m_vaultKey || !m_client->tokens()) co_return;
  if (current().syncing) {
    m_syncAgain = true;
    co_return;
  }
  VaultState started = current();
  started.syncing = true;
  started.syncMessage.reset();
  publish(std::move(started));

  std::optional<std::string> message; // the failure's sentence, if any
  bool offline = false;
  bool answered = true; // false only when a failure came without the server's answer
  try {
    // Pulled and merged first: an edit made here while offline meets a newer one made
    // elsewhere in the merge, instead of overwriting it on the server.
    co_await pull();
    co_await pushPending();
  } catch (const OfflineException&) {
    offline = true;
  } catch (const ApiException& failure) {
    message = failure.message();
  } catch (const std::exception& failure) {
    message = userMessage(failure);
    answered = false;
  }
  VaultState ended = current();
  ended.syncing = false;
  // Refusals of items that are no longer pending (replaced by the server's copy) are over.
  std::erase_if(ended.refusedPushes, [&](const auto& refusal) {
    const VaultItem* item = ended.byId(refusal.first);
    return !item || !item->pendingPush;
  });
  if (!m_vaultKey) {
    // Locked or signed out meanwhile: what the sync met is no longer this state's.
  } else if (offline) {
    ended.offline = true;
  } else if (message) {
    if (answered) ended.offline = false;
    ended.syncMessage = message;
  } else {
    ended.lastSyncAt = SystemTime(std::chrono::milliseconds(m_env.now()));
    if (!ended.refusedPushes.empty()) ended.syncMessage = refusalMessage(ended);
  }
  publish(std::move(ended));
  m_syncEnded.wakeAll();
  if (m_syncAgain) {
    m_syncAgain = false;
    m_work.spawn(runSync());
  }
}

Task<std::size_t> VaultRepository::pushPendingFromCache() {
  std::vector<StoredItem> stored = co_await m_local.loadItems();
  std::size_t pending = 0;
  for (const StoredItem& item : stored) pending += item.pendingPush ? 1 : 0;
  if (pending == 0 || !m_client->tokens()) co_return pending;
  auto accepted = std::make_shared<AcceptedRevisions>();
  try {
    // As a sync would: a change made on another device since, newer than the one waiting here,
    // stays, and the waiting one goes as the merge would have it.
    const SyncPage page = co_await m_client->sync(current().revision);
    std::map<std::string, std::int64_t> newer;
    for (const RemoteItem& remote : page.items) newer.emplace(remote.id, remote.updatedAt);
    std::vector<PushRecord> records;
    for (const StoredItem& item : stored) {
      if (!item.pendingPush) continue;
      const auto remote = newer.find(item.id);
      if (remote != newer.end() && remote->second > item.updatedAt) {
        --pending;
        continue;
      }
      records.push_back(
          PushRecord{.id = item.id, .ciphertext = item.ciphertext, .deleted = item.deleted});
    }
    std::function<void(const AcceptedRevisions&)> take = [accepted](const AcceptedRevisions& some) {
      accepted->insert(some.begin(), some.end());
    };
    co_await pushRecords(m_client.get(), std::move(records), std::move(take));
  } catch (const Failure&) {
    // What was accepted before stays accepted; the rest is counted as not sent.
  }
  for (StoredItem& item : stored) {
    const auto answered = accepted->find(item.id);
    if (!item.pendingPush || answered == accepted->end()) continue;
    item.rev = answered->second.value_or(item.rev);
    item.pendingPush = false;
    --pending;
  }
  if (!accepted->empty()) co_await m_local.saveItems(std::move(stored));
  co_return pending;
}

Task<void> VaultRepository::syncAndWait() {
  co_await sync();
  // Asked while another sync ran, this one runs right after it.
  while (current().syncing) co_await m_syncEnded.wait();
}

Task<std::size_t> VaultRepository::sendPendingChanges() {
  if (!m_vaultKey) co_return co_await pushPendingFromCache();
  // A sync of its own, after any that is running (which may have begun before the last edit).
  while (current().syncing) co_await m_syncEnded.wait();
  co_await syncAndWait();
  co_return static_cast<std::size_t>(current().pendingCount());
}

} // namespace vesk
