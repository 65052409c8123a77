// VaultRepository: the account operations that talk to the server, and backups.
#include "app/core/crypto/key_derivation.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/vault_repository.h"

#include <glib.h>

#include <algorithm>

namespace vesk {
namespace {

constexpr char kDamagedBackup[] = "This backup is damaged and cannot be imported.";

// E-mail addresses compared the way the server does: without regard to case.
bool sameEmail(const std::string& a, const std::string& b) {
  gchar* left = g_utf8_casefold(a.c_str(), -1);
  gchar* right = g_utf8_casefold(b.c_str(), -1);
  const bool same = g_strcmp0(left, right) == 0;
  g_free(left);
  g_free(right);
  return same;
}

} // namespace

Task<ServerCapabilities> VaultRepository::serverCapabilities() {
  co_return co_await m_client->capabilities();
}

Task<std::int64_t> VaultRepository::requestSignUpCode(std::string email,
                                                       std::string humanCheckToken) {
  co_return co_await m_client->startEmailCode(std::move(email), std::move(humanCheckToken));
}

Task<std::string> VaultRepository::confirmSignUpCode(std::string code, std::string email) {
  co_return co_await m_client->verifyEmailCode(std::move(code), std::move(email));
}

Task<void> VaultRepository::enterAccount(AccountInfo account, SecretBuffer vaultKey,
                                         std::int64_t revision) {
  const std::optional<AccountInfo>& onDevice = current().account;
  const bool sameAccount = onDevice && onDevice->id == account.id;
  m_vaultKey = std::move(vaultKey);
  if (sameAccount) {
    // Signing in again after the session expired: the device's copy, with the changes it has
    // not sent yet, carries on from where it was.
    co_await m_local.saveAccountRecord(account);
    if (current().status != VaultStatus::unlocked) co_await loadItemsFromCache();
    revision = current().revision;
  } else {
    co_await m_local.saveAccount(account, revision);
    co_await m_local.saveItems({});
  }
  co_await storeQuickUnlockKey();
  VaultState next = current();
  next.status = VaultStatus::unlocked;
  next.account = std::move(account);
  if (!sameAccount) next.items.clear();
  next.revision = revision;
  next.offline = false;
  next.syncMessage.reset();
  publish(std::move(next));
}

Task<void> VaultRepository::abandonSession() {
  const bool hadAccount = current().account.has_value();
  if (current().status != VaultStatus::unlocked) m_vaultKey.reset();
  co_await m_client->logout();
  if (hadAccount) co_return;
  // A device that had no account keeps no part of the one that failed to arrive.
  try {
    co_await m_local.clearAll();
  } catch (const StorageFailure& failure) {
    g_debug("Could not remove the files of an account that was not entered: %s",
            failure.detail().c_str());
  }
}

Task<void> VaultRepository::orAbandonSession(Task<void> step) {
  std::exception_ptr failure;
  try {
    co_await std::move(step);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await abandonSession();
    std::rethrow_exception(failure);
  }
}

Task<void> VaultRepository::registerAccount(std::string email, SecretText password,
                                            std::string verificationToken) {
  NewAccountKeys keys = co_await vault_crypto::createAccountKeys(std::move(password));
  AccountInfo account =
      co_await m_client->registerAccount(std::move(email), keys, std::move(verificationToken));
  const std::int64_t revision = account.revision;
  Task<void> entering = enterAccount(std::move(account), std::move(keys.vaultKey), revision);
  co_await orAbandonSession(std::move(entering));
  VaultState next = current();
  next.lastSyncAt = SystemTime(std::chrono::milliseconds(m_env.now()));
  publish(std::move(next));
  startAutoSync();
}

Task<void> VaultRepository::enterWithPassword(AccountInfo account, SecretText password) {
  LockedVault locked{.kdf = account.kdf,
                     .salt = account.kdfSalt,
                     .wrappedVaultKey = account.protectedVaultKey,
                     .sealedPrivateKey = account.protectedPrivateKey};
  UnlockedVault unlocked = co_await vault_crypto::unlock(std::move(locked), std::move(password));
  co_await enterAccount(std::move(account), std::move(unlocked.vaultKey), 0);
}

Task<void> VaultRepository::signIn(std::string email, SecretText password) {
  // Signing in again after a session expired is for the account this device holds: another
  // one would replace its copy, and the changes not sent yet with it.
  if (const std::optional<AccountInfo>& onDevice = current().account;
      onDevice && !sameEmail(onDevice->email, email)) {
    throw VaultError("This device holds the vault of " + onDevice->email +
                     ", so sign in with that account or sign out of it first.");
  }
  const PreloginAnswer prelogin = co_await m_client->prelogin(email);
  SecretText hash = co_await authHashFor(prelogin.kdf, prelogin.salt, password);
  AccountInfo account = co_await m_client->login(std::move(hash), std::move(email));
  Task<void> entering = enterWithPassword(std::move(account), std::move(password));
  co_await orAbandonSession(std::move(entering));
  startAutoSync();
  co_await syncAndWait();
}

Task<void> VaultRepository::changeMasterPassword(SecretText current, SecretText replacement) {
  const std::optional<AccountInfo> account = this->current().account;
  if (!account || !m_vaultKey) {
    throw VaultError("Unlock the vault before changing its password.");
  }
  SecretText currentHash = co_await authHashFor(account->kdf, account->kdfSalt, std::move(current));
  NewAccountKeys keys = co_await vault_crypto::rewrap(
      std::move(replacement), account->protectedPrivateKey, account->publicKey,
      SecretBuffer(requireKey().bytes()));
  co_await m_client->rekey(std::move(currentHash), keys);
  AccountInfo changed = *account;
  changed.kdf = keys.kdf;
  changed.kdfSalt = keys.salt;
  changed.protectedVaultKey = keys.wrappedVaultKey;
  changed.revision = this->current().revision;
  // Only the record: a sync may be storing its revision at the same time.
  co_await m_local.saveAccountRecord(changed);
  VaultState next = this->current();
  next.account = std::move(changed);
  publish(std::move(next));
}

Task<void> VaultRepository::deleteAccount(SecretText password) {
  const std::optional<AccountInfo> account = current().account;
  if (!account) throw VaultError("No account on this device.");
  SecretText hash = co_await authHashFor(account->kdf, account->kdfSalt, std::move(password));
  co_await m_client->deleteAccount(std::move(hash));
  co_await signOut();
}

Task<std::string> VaultRepository::exportBackup(SecretText password) {
  requireKey();
  Json items = Json::array();
  for (const VaultItem& item : current().live()) {
    items.push_back(Json{{"id", item.id}, {"payload", payloadToJson(item.payload)}});
  }
  GDateTime* time = g_date_time_new_from_unix_utc(m_env.now() / 1000);
  gchar* exportedAt = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
  Json content{{"exported_at", exportedAt}, {"items", std::move(items)}};
  g_free(exportedAt);
  g_date_time_unref(time);
  co_return co_await vault_crypto::sealBackup(std::move(content), std::move(password));
}

Task<std::size_t> VaultRepository::importBackup(std::string text, SecretText password) {
  requireKey();
  const Json content = co_await vault_crypto::openBackup(std::move(text), std::move(password));
  requireKey();
  const Json* list = content.contains("items") && !content["items"].is_null() ? &content["items"]
                                                                              : nullptr;
  std::vector<std::pair<std::string, VaultPayload>> entries;
  try {
    if (list) {
      requireArray(*list, "The backup's \"items\"");
      for (const Json& entry : *list) {
        requireObject(entry, "A backup entry");
        const Json* payload = readObject(entry, "payload");
        if (!payload) throw FormatFailure(kDamagedBackup, "A backup entry has no \"payload\".");
        entries.emplace_back(readRequiredText(entry, "id"), payloadFromJson(*payload));
      }
    }
  } catch (const FormatFailure& failure) {
    throw VaultError(kDamagedBackup, failure.detail());
  }
  const std::int64_t now = m_env.now();
  VaultState next = current();
  for (auto& [id, payload] : entries) {
    const auto existing = std::find_if(next.items.begin(), next.items.end(),
                                       [&](const VaultItem& item) { return item.id == id; });
    VaultItem item{.id = id,
                   .payload = std::move(payload),
                   .rev = existing != next.items.end() ? existing->rev : 0,
                   .createdAt = existing != next.items.end() ? existing->createdAt : now,
                   .updatedAt = now,
                   .deleted = false,
                   .pendingPush = true};
    if (existing != next.items.end()) {
      *existing = std::move(item);
    } else {
      next.items.push_back(std::move(item));
    }
  }
  publish(std::move(next));
  co_await persist();
  m_work.spawn(runSync());
  co_return entries.size();
}

} // namespace vesk
