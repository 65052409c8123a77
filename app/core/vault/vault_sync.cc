// VaultRepository: synchronisation with the server (pull, merge, push, the automatic sync).
#include "app/core/async/timer.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/push_batches.h"
#include "app/core/vault/vault_merge.h"
#include "app/core/vault/vault_repository.h"

namespace vesk {
namespace {

constexpr std::chrono::seconds kAutoSyncInterval(300);
constexpr std::chrono::milliseconds kSyncWait(50);

} // namespace

void VaultRepository::startSyncing() {
  m_work.spawn(sync());
  startAutoSync();
}

void VaultRepository::startAutoSync() {
  m_autoSync = SourceHandle::timeout(kAutoSyncInterval, [this] {
    m_work.spawn(sync());
    return true;
  });
}

void VaultRepository::stopSyncing() { m_autoSync.reset(); }

Task<void> VaultRepository::pushBatch(std::vector<PushRecord> batch,
                                      const std::map<std::string, VaultItem>& sent,
                                      std::map<std::string, std::string>& refused) {
  std::map<std::string, std::optional<std::int64_t>> revisions;
  std::optional<std::string> refusal;
  try {
    revisions = co_await m_client->pushItems(batch);
  } catch (const ApiException& failure) {
    if (!failure.refusedTheRequest()) throw;
    refusal = failure.message();
  }
  if (refusal) {
    // A refusal of the content (too large, say) concerns some record of the batch: halves go
    // on their own until the refused ones are found, so that they hold back nothing else.
    if (batch.size() == 1) {
      refused.insert_or_assign(batch.front().id, *refusal);
      co_return;
    }
    const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
    std::vector<PushRecord> second(std::make_move_iterator(middle),
                                   std::make_move_iterator(batch.end()));
    batch.erase(middle, batch.end());
    co_await pushBatch(std::move(batch), sent, refused);
    co_await pushBatch(std::move(second), sent, refused);
    co_return;
  }
  VaultState next = current();
  for (VaultItem& item : next.items) {
    const auto answered = revisions.find(item.id);
    if (answered == revisions.end()) continue;
    item.rev = answered->second.value_or(item.rev);
    // An item edited again while this push was on its way stays pending.
    const VaultItem& carried = sent.at(item.id);
    if (item.payload == carried.payload && item.deleted == carried.deleted &&
        item.updatedAt == carried.updatedAt) {
      item.pendingPush = false;
    }
  }
  next.offline = false;
  publish(std::move(next));
}

Task<void> VaultRepository::pushPending() {
  if (!m_vaultKey || !m_client->tokens()) co_return;
  std::vector<PushRecord> records;
  std::map<std::string, VaultItem> sent; // what each record carried, to spot later edits
  for (const VaultItem& item : current().items) {
    if (!item.pendingPush) continue;
    records.push_back(PushRecord{
        .id = item.id,
        .ciphertext = item.deleted ? std::string()
                                   : vault_crypto::encryptItem(item.id, payloadToJson(item.payload),
                                                               *m_vaultKey),
        .deleted = item.deleted});
    sent.insert_or_assign(item.id, item);
  }
  if (records.empty()) co_return;
  std::map<std::string, std::string> refused;
  bool offline = false;
  try {
    for (std::vector<PushRecord>& batch : batchRecords(std::move(records))) {
      co_await pushBatch(std::move(batch), sent, refused);
    }
  } catch (const OfflineException&) {
    offline = true;
  }
  VaultState next = current();
  if (offline) {
    next.offline = true;
    publish(std::move(next));
    co_return;
  }
  // What this push sent is now either accepted or refused again.
  for (const auto& [id, item] : sent) next.refusedPushes.erase(id);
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
  if (offline) {
    ended.offline = true;
  } else if (message) {
    if (answered) ended.offline = false;
    ended.syncMessage = message;
  } else {
    ended.lastSyncAt = SystemTime(std::chrono::milliseconds(m_env.now()));
    if (!ended.refusedPushes.empty()) ended.syncMessage = ended.refusedPushes.begin()->second;
  }
  publish(std::move(ended));
  if (m_syncAgain) {
    m_syncAgain = false;
    m_work.spawn(sync());
  }
}

Task<std::size_t> VaultRepository::pushPendingFromCache() {
  std::vector<StoredItem> stored = co_await m_local.loadItems();
  std::vector<PushRecord> records;
  for (const StoredItem& item : stored) {
    if (item.pendingPush) {
      records.push_back(
          PushRecord{.id = item.id, .ciphertext = item.ciphertext, .deleted = item.deleted});
    }
  }
  std::size_t unsent = records.size();
  if (records.empty() || !m_client->tokens()) co_return unsent;
  std::map<std::string, std::optional<std::int64_t>> accepted;
  try {
    for (std::vector<PushRecord>& batch : batchRecords(std::move(records))) {
      accepted.merge(co_await m_client->pushItems(std::move(batch)));
    }
  } catch (const Failure&) {
    // Whatever went before stays accepted; the rest is counted as unsent.
  }
  for (StoredItem& item : stored) {
    const auto answered = accepted.find(item.id);
    if (!item.pendingPush || answered == accepted.end()) continue;
    item.rev = answered->second.value_or(item.rev);
    item.pendingPush = false;
    --unsent;
  }
  if (!accepted.empty()) co_await m_local.saveItems(std::move(stored));
  co_return unsent;
}

Task<std::size_t> VaultRepository::sendPendingChanges() {
  if (!m_vaultKey) co_return co_await pushPendingFromCache();
  // A sync of its own, after any that is running (which may have begun before the last edit).
  while (current().syncing) co_await sleepFor(kSyncWait);
  co_await sync();
  while (current().syncing) co_await sleepFor(kSyncWait);
  co_return static_cast<std::size_t>(current().pendingCount());
}

} // namespace vesk
