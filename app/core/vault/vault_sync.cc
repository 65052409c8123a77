// VaultRepository: synchronisation with the server (push, pull, merge, the automatic sync).
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/push_batches.h"
#include "app/core/vault/vault_merge.h"
#include "app/core/vault/vault_repository.h"

namespace vesk {
namespace {

constexpr std::chrono::seconds kAutoSyncInterval(300);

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
  std::vector<std::vector<PushRecord>> batches = batchRecords(std::move(records));
  bool offline = false;
  try {
    for (std::vector<PushRecord>& batch : batches) {
      const auto revisions = co_await m_client->pushItems(std::move(batch));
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
  } catch (const OfflineException&) {
    offline = true;
  }
  if (offline) {
    VaultState next = current();
    next.offline = true;
    publish(std::move(next));
    co_return;
  }
  co_await persist();
}

Task<void> VaultRepository::sync() {
  if (!m_vaultKey || current().syncing || !m_client->tokens()) co_return;
  VaultState started = current();
  started.syncing = true;
  started.syncMessage.reset();
  publish(std::move(started));

  std::optional<std::string> message; // the failure's sentence, if any
  bool offline = false;
  bool answered = true; // false only when a failure came without the server's answer
  try {
    co_await pushPending();
    SyncPage page = co_await m_client->sync(current().revision);
    VaultState merged = current();
    merged.items = mergeRemote(merged.items, page.items, requireKey());
    merged.revision = page.revision;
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
    ended.offline = false;
    ended.lastSyncAt = SystemTime(std::chrono::milliseconds(m_env.now()));
    ended.syncMessage.reset();
  }
  publish(std::move(ended));
}

} // namespace vesk
