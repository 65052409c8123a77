#pragma once

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/async/wake_signal.h"
#include "app/core/secret_buffer.h"
#include "app/core/state/observable.h"
#include "app/core/storage/local_store.h"
#include "app/core/storage/secure_store.h"
#include "app/core/vault/vault_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vesk {

// The one holder of the vault for the whole process: it publishes the VaultState every screen
// watches and is the only way to change the vault. It keeps the vault key in memory only while
// the vault is unlocked, and owns the device's stores and the sync server client.
class VaultRepository {
public:
  struct Environment {
    std::string dataDirectory;              // where LocalStore keeps its files
    SecureStorage* secureStorage = nullptr; // the plug-in; none behaves as an unavailable store
    std::string defaultServerUrl;
    std::function<std::int64_t()> now; // ms since the epoch
    std::string deviceName;            // the machine's host name
  };

  explicit VaultRepository(Environment environment);
  VaultRepository(const VaultRepository&) = delete;
  VaultRepository& operator=(const VaultRepository&) = delete;
  ~VaultRepository();

  const Observable<VaultState>& state() const { return m_state; }
  const Observable<std::vector<VaultItem>>& hosts() const { return m_hosts; }
  const Observable<std::vector<VaultItem>>& credentials() const { return m_credentials; }
  const Observable<std::vector<VaultItem>>& sshKeys() const { return m_sshKeys; }
  const Observable<std::map<std::string, KnownHostPayload>>& knownHosts() const {
    return m_knownHosts;
  }

  // Start-up: reads the settings, the device identity, the account and the stored tokens, and
  // publishes signedOut or locked. It never unlocks.
  Task<void> bootstrap();
  Task<void> unlock(SecretText password);
  Task<void> unlockWithStoredKey();
  Task<void> setQuickUnlock(bool enabled);
  void lock();

  // Creates (no id) or replaces an item; answers its id.
  Task<std::string> saveItem(VaultPayload payload, std::optional<std::string> id = std::nullopt);
  // Creates or replaces many items at once (each id at most once), stored on this device
  // together (all or none) and sent in one sync; answers their ids in order.
  struct ItemSave {
    VaultPayload payload;
    std::optional<std::string> id; // none: a new item
  };
  Task<std::vector<std::string>> saveItems(std::vector<ItemSave> saves);
  Task<void> deleteItem(std::string id);

  // Seals a device-local document with the vault key; opening gives nothing when the envelope
  // does not open.
  std::string sealLocal(const Json& object, std::string_view context) const;
  // sealLocal and openLocal on a worker thread, for large documents while the loop has other
  // work.
  Task<std::string> sealLocalOffLoop(Json object, std::string context) const;
  Task<std::optional<Json>> openLocalOffLoop(std::string envelope, std::string context) const;
  std::optional<Json> openLocal(std::string_view envelope, std::string_view context) const;

  Task<void> setServerUrl(std::string address);
  // Before a sign-out: sends the changes made on this device that the server does not have yet
  // (from the cache while locked) and answers how many could not be sent. Those are lost if the
  // person signs out anyway.
  Task<std::size_t> sendPendingChanges();
  Task<void> signOut();

  // Pulls what changed since the last revision, merges, then pushes pending changes. Never
  // fails: the outcome is published (syncing, offline, syncMessage, lastSyncAt). Asked while a
  // sync runs, it runs once more when that one ends. The sync runs in the repository's own
  // scope: a caller that goes away stops waiting for it, and it still ends.
  Task<void> sync();

  // Account creation: the e-mail code steps, then register, after which the vault is unlocked.
  Task<ServerCapabilities> serverCapabilities();
  Task<std::int64_t> requestSignUpCode(std::string email, std::string humanCheckToken);
  Task<std::string> confirmSignUpCode(std::string code, std::string email);
  Task<void> registerAccount(std::string email, SecretText password, std::string verificationToken);
  // Signs in, unlocks and pulls the whole vault. With the same account already on the device (a
  // session that expired), the device's copy and its unsent changes stay.
  Task<void> signIn(std::string email, SecretText password);
  // A new master password for the same vault key; items stay as they are.
  Task<void> changeMasterPassword(SecretText current, SecretText replacement);
  // Deletes the account at the server, then signs this device out.
  Task<void> deleteAccount(SecretText password);
  // The text of a backup file of every live item, sealed with its own password.
  Task<std::string> exportBackup(SecretText password);
  // Adds or replaces the backup's items; answers how many it held.
  Task<std::size_t> importBackup(std::string text, SecretText password);

  const DeviceIdentity& device() const { return m_device; }
  ApiClient& client() { return *m_client; }

private:
  void publish(VaultState next);
  const VaultState& current() const { return m_state.value(); }
  const SecretBuffer& requireKey() const;
  Task<void> loadDeviceIdentity();
  Task<void> restoreTokens();
  void storeTokens(const std::optional<AuthTokens>& tokens);
  Task<void> storeQuickUnlockKey();
  Task<void> loadItemsFromCache();
  // Whether a stored quick-unlock key is this account's vault key.
  Task<bool> fitsAccount(const SecretBuffer& key);
  void publishQuickUnlock(bool available);
  // Writes every item. Live items are sealed afresh unless an envelope of their current payload
  // is handed over (one just made by an edit, or the server's copy a sync took).
  Task<void> persist(std::unordered_map<std::string, std::string> handedOver = {});
  // Takes what changed on the server since the last revision and merges it.
  Task<void> pull();
  // Sends the pending items in batches; an unreachable server only publishes offline. Items the
  // server refuses stay pending with its reason, and do not hold back the others.
  Task<void> pushPending();
  // While locked: sends the pending items of the cache as they are sealed there; answers how
  // many are still pending.
  Task<std::size_t> pushPendingFromCache();
  // The sync itself, in the repository's own scope.
  Task<void> runSync();
  // Runs a sync and waits until no sync runs.
  Task<void> syncAndWait();
  // After an unlock: a sync now, and one every five minutes.
  void startSyncing();
  void stopSyncing();
  void startAutoSync();
  // After register or sign-in: keeps the key, stores the account with an empty vault (or keeps
  // the device's copy of the same account) and publishes the unlocked state.
  Task<void> enterAccount(AccountInfo account, SecretBuffer vaultKey, std::int64_t revision);
  // Ends the server session just made when what follows a sign-in or registration fails, so that
  // a device left signed out holds no session.
  Task<void> abandonSession();
  // Runs step, the part of a sign-in or registration after the server accepted it; when it
  // fails, the new session is ended before the failure passes on.
  Task<void> orAbandonSession(Task<void> step);
  Task<void> enterWithPassword(AccountInfo account, SecretText password);

  Environment m_env;
  LocalStore m_local;
  SecureStore m_secure;
  DeviceIdentity m_device;
  std::unique_ptr<ApiClient> m_client;
  std::optional<SecretBuffer> m_vaultKey;
  bool m_syncAgain = false; // a sync was asked for while one ran
  WakeSignal m_syncEnded;

  Observable<VaultState> m_state{VaultState{}};
  Observable<std::vector<VaultItem>> m_hosts{{}};
  Observable<std::vector<VaultItem>> m_credentials{{}};
  Observable<std::vector<VaultItem>> m_sshKeys{{}};
  Observable<std::map<std::string, KnownHostPayload>> m_knownHosts{{}};

  // Last, so they end first: work started and not awaited (syncs, pushes, token writes), and
  // the automatic sync timer.
  TaskScope m_work;
  SourceHandle m_autoSync;
};

} // namespace vesk
