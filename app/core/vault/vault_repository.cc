#include "app/core/vault/vault_repository.h"
#include "app/core/uuid.h"

#include "app/core/async/parallel_for.h"
#include "app/core/async/worker.h"
#include "app/core/crypto/base64.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/trimmed.h"

#include <gio/gio.h>
#include <glib.h>

#include <map>
#include <set>

namespace vesk {
namespace {

constexpr char kLocked[] = "The vault is locked.";
constexpr char kNoAccount[] = "No account on this device.";
constexpr char kNoQuickUnlock[] = "Quick unlock is not set up on this device.";
constexpr std::size_t kVaultKeyBytes = 32;
constexpr char kServerUrlSetting[] = "server_url";
constexpr char kQuickUnlockSetting[] = "quick_unlock";

// Whether the platform's local authentication (fingerprint, face) is there: Linux desktops
// offer none to applications, so quick unlock starts off.
bool localAuthenticationSupported() { return false; }

SecretBuffer keyText(const SecretBuffer& key) {
  std::string text = toBase64(key.bytes());
  SecretBuffer buffer(text);
  std::fill(text.begin(), text.end(), '\0');
  return buffer;
}

// Whether an http(s) address names this device: localhost, 127.0.0.0/8 or ::1.
bool isLoopbackAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (host == "localhost") return true;
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (!address) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

} // namespace

VaultRepository::VaultRepository(Environment environment)
    : m_env(std::move(environment)), m_local(m_env.dataDirectory),
      m_secure(m_env.secureStorage, m_env.dataDirectory) {}

VaultRepository::~VaultRepository() {
  if (m_client) m_client->close();
}

void VaultRepository::publish(VaultState next) {
  m_state.set(std::move(next));
  const VaultState& state = m_state.value();
  m_hosts.set(hostsOf(state));
  m_credentials.set(credentialsOf(state));
  m_sshKeys.set(sshKeysOf(state));
  m_knownHosts.set(knownHostsOf(state));
}

const SecretBuffer& VaultRepository::requireKey() const {
  if (!m_vaultKey) throw VaultError(kLocked);
  return *m_vaultKey;
}

Task<void> VaultRepository::loadDeviceIdentity() {
  std::optional<SecretBuffer> stored = co_await m_secure.readDeviceId();
  std::string id = stored && !stored->empty() ? std::string(stored->view()) : std::string();
  if (id.empty()) {
    id = newUuid();
    co_await m_secure.writeDeviceId(SecretBuffer(id));
  }
  m_device = DeviceIdentity{.id = id,
                            .name = m_env.deviceName.empty() ? "linux device" : m_env.deviceName};
}

void VaultRepository::storeTokens(const std::optional<AuthTokens>& tokens) {
  if (tokens) {
    std::string text = tokens->toStored().dump();
    SecretBuffer buffer(text);
    std::fill(text.begin(), text.end(), '\0');
    m_work.spawn([](SecureStore& store, SecretBuffer value) -> Task<void> {
      co_await store.writeTokens(std::move(value));
    }(m_secure, std::move(buffer)));
  } else {
    m_work.spawn(m_secure.clearTokens());
  }
}

Task<void> VaultRepository::restoreTokens() {
  std::optional<SecretBuffer> stored = co_await m_secure.readTokens();
  if (!stored) co_return;
  std::optional<AuthTokens> tokens;
  try {
    tokens = AuthTokens::fromStored(Json::parse(stored->view()));
  } catch (const std::exception&) {
    g_debug("The stored sync tokens could not be read; they were removed.");
  }
  if (tokens) {
    m_client->setTokens(std::move(tokens));
  } else {
    co_await m_secure.clearTokens();
  }
}

Task<void> VaultRepository::bootstrap() {
  co_await m_local.init();
  const Json settings = co_await m_local.loadSettings();
  std::string serverUrl = m_env.defaultServerUrl;
  if (const auto found = settings.find(kServerUrlSetting);
      found != settings.end() && found->is_string()) {
    serverUrl = found->get<std::string>();
  }
  bool quickUnlock = localAuthenticationSupported();
  if (const auto found = settings.find(kQuickUnlockSetting);
      found != settings.end() && found->is_boolean()) {
    quickUnlock = found->get<bool>();
  }
  co_await loadDeviceIdentity();
  m_client = std::make_unique<ApiClient>(
      serverUrl, m_device,
      [this](const std::optional<AuthTokens>& tokens) { storeTokens(tokens); });

  std::optional<StoredAccount> stored = co_await m_local.loadAccount();
  VaultState next = current();
  next.serverUrl = serverUrl;
  next.quickUnlockEnabled = quickUnlock;
  if (!stored) {
    next.status = VaultStatus::signedOut;
    next.keychainAvailable = m_secure.keychainAvailable();
    publish(std::move(next));
    co_return;
  }
  co_await restoreTokens();
  bool keyStored = false;
  if (quickUnlock) keyStored = (co_await m_secure.readQuickUnlockKey()).has_value();
  next.status = VaultStatus::locked;
  next.account = stored->account;
  next.revision = stored->revision;
  next.quickUnlockAvailable = quickUnlock && keyStored;
  next.keychainAvailable = m_secure.keychainAvailable();
  publish(std::move(next));
}

Task<void> VaultRepository::unlock(SecretText password) {
  const std::optional<AccountInfo> account = current().account;
  if (!account) throw VaultError(kNoAccount);
  LockedVault locked{.kdf = account->kdf,
                     .salt = account->kdfSalt,
                     .wrappedVaultKey = account->protectedVaultKey,
                     .sealedPrivateKey = account->protectedPrivateKey};
  UnlockedVault unlocked = co_await vault_crypto::unlock(std::move(locked), std::move(password));
  m_vaultKey = std::move(unlocked.vaultKey);
  co_await storeQuickUnlockKey();
  co_await loadItemsFromCache();
  VaultState next = current();
  next.status = VaultStatus::unlocked;
  publish(std::move(next));
  startSyncing();
}

Task<void> VaultRepository::unlockWithStoredKey() {
  if (!current().account) throw VaultError(kNoAccount);
  std::optional<SecretBuffer> stored = co_await m_secure.readQuickUnlockKey();
  if (!stored) throw VaultError(kNoQuickUnlock);
  std::optional<SecretBuffer> key;
  if (std::optional<std::vector<std::uint8_t>> bytes = fromBase64(stored->view())) {
    if (bytes->size() == kVaultKeyBytes) key = SecretBuffer(std::span<const std::uint8_t>(*bytes));
    std::fill(bytes->begin(), bytes->end(), 0);
  }
  // A key that is not this vault's would open nothing, and the next save would write the cache
  // without the items it could not open: it goes, and the master password is asked for.
  if (!key || !co_await fitsAccount(*key)) {
    co_await m_secure.clearQuickUnlockKey();
    publishQuickUnlock(false);
    throw VaultError(kNoQuickUnlock);
  }
  m_vaultKey = std::move(key);
  co_await loadItemsFromCache();
  VaultState next = current();
  next.status = VaultStatus::unlocked;
  publish(std::move(next));
  startSyncing();
}

Task<bool> VaultRepository::fitsAccount(const SecretBuffer& key) {
  const std::string sealedPrivateKey = current().account->protectedPrivateKey;
  if (!sealedPrivateKey.empty()) co_return vault_crypto::opensPrivateKey(sealedPrivateKey, key);
  // Without a key pair the cache tells: the vault key opens its items, any other key none. With
  // nothing to open, nothing confirms the key, and items sealed with a wrong one would be lost
  // to every other device.
  const std::vector<StoredItem> stored = co_await m_local.loadItems();
  for (const StoredItem& record : stored) {
    if (record.deleted) continue;
    try {
      vault_crypto::decryptItem(record.ciphertext, record.id, key);
      co_return true;
    } catch (const CryptoFailure&) {
    }
  }
  co_return false;
}

void VaultRepository::publishQuickUnlock(bool available) {
  VaultState next = current();
  next.quickUnlockAvailable = available;
  next.keychainAvailable = m_secure.keychainAvailable();
  publish(std::move(next));
}

Task<void> VaultRepository::storeQuickUnlockKey() {
  if (!current().quickUnlockEnabled || !m_vaultKey) co_return;
  publishQuickUnlock(co_await m_secure.writeQuickUnlockKey(keyText(*m_vaultKey)));
}

Task<void> VaultRepository::setQuickUnlock(bool enabled) {
  co_await m_local.saveSetting(kQuickUnlockSetting, enabled);
  bool available = false;
  if (!enabled) {
    co_await m_secure.clearQuickUnlockKey();
  } else if (!m_vaultKey) {
    // While locked there is no key to store: the next unlock stores it.
    available = (co_await m_secure.readQuickUnlockKey()).has_value();
  } else if (co_await m_secure.writeQuickUnlockKey(keyText(*m_vaultKey))) {
    available = true;
  } else {
    throw VaultError("This device has no keychain available, so quick unlock cannot be turned on.");
  }
  VaultState next = current();
  next.quickUnlockEnabled = enabled;
  next.quickUnlockAvailable = available;
  next.keychainAvailable = m_secure.keychainAvailable();
  publish(std::move(next));
}

void VaultRepository::lock() {
  stopSyncing();
  m_vaultKey.reset();
  VaultState next = current();
  next.status = VaultStatus::locked;
  next.items.clear();
  publish(std::move(next));
}

namespace {

// The items of the device cache, opened with key; those that do not open are left out with a
// debug line. Runs on a worker thread, the items spread over the cores.
std::vector<VaultItem> openCachedItems(const std::vector<StoredItem>& stored,
                                       const SecretBuffer& key) {
  std::vector<std::optional<VaultItem>> opened(stored.size());
  parallelFor(stored.size(), [&](std::size_t i) {
    const StoredItem& record = stored[i];
    VaultItem item{.id = record.id,
                   .rev = record.rev,
                   .createdAt = record.createdAt,
                   .updatedAt = record.updatedAt,
                   .deleted = record.deleted,
                   .pendingPush = record.pendingPush};
    if (!record.deleted) {
      try {
        item.payload =
            payloadFromJson(vault_crypto::decryptItem(record.ciphertext, record.id, key));
      } catch (const CryptoFailure& failure) {
        g_debug("Skipping cached item %s: %s", record.id.c_str(), failure.message().c_str());
        return;
      } catch (const FormatFailure& failure) { // opens, but is not a payload this app reads
        g_debug("Skipping cached item %s: %s", record.id.c_str(), failure.detail().c_str());
        return;
      }
    }
    opened[i] = std::move(item);
  });
  std::vector<VaultItem> items;
  items.reserve(opened.size());
  for (std::optional<VaultItem>& item : opened) {
    if (item) items.push_back(std::move(*item));
  }
  return items;
}

// Each save's payload sealed under its id, in order.
std::vector<std::string> sealItems(const std::vector<VaultRepository::ItemSave>& saves,
                                   const SecretBuffer& key) {
  std::vector<std::string> envelopes(saves.size());
  parallelFor(saves.size(), [&](std::size_t i) {
    envelopes[i] = vault_crypto::encryptItem(*saves[i].id, payloadToJson(saves[i].payload), key);
  });
  return envelopes;
}

} // namespace

Task<void> VaultRepository::loadItemsFromCache() {
  requireKey();
  std::vector<StoredItem> stored = co_await m_local.loadItems();
  auto open = [stored = std::move(stored), key = SecretBuffer(requireKey().bytes())] {
    return openCachedItems(stored, key);
  };
  std::vector<VaultItem> items = co_await onWorkerThread(std::move(open));
  requireKey(); // the vault may have been locked meanwhile
  VaultState next = current();
  next.items = std::move(items);
  publish(std::move(next));
}

Task<std::string> VaultRepository::saveItem(VaultPayload payload, std::optional<std::string> id) {
  std::vector<ItemSave> one;
  one.push_back(ItemSave{std::move(payload), std::move(id)});
  const std::vector<std::string> ids = co_await saveItems(std::move(one));
  co_return ids.front();
}

Task<std::vector<std::string>> VaultRepository::saveItems(std::vector<ItemSave> saves) {
  std::vector<std::string> ids;
  {
    // An id given twice is saved once, with its last payload.
    std::map<std::string, std::size_t> places;
    std::vector<ItemSave> unique;
    for (ItemSave& save : saves) {
      if (!save.id) save.id = newUuid();
      ids.push_back(*save.id);
      const auto [place, fresh] = places.try_emplace(*save.id, unique.size());
      if (fresh) {
        unique.push_back(std::move(save));
      } else {
        unique[place->second] = std::move(save);
      }
    }
    saves = std::move(unique);
  }
  // Many items are sealed beside the loop, on every core; one or a few at once, here.
  constexpr std::size_t kSealedHere = 64;
  auto batch = std::make_shared<std::vector<ItemSave>>(std::move(saves));
  std::vector<std::string> envelopes;
  if (batch->size() < kSealedHere) {
    envelopes = sealItems(*batch, requireKey());
  } else {
    auto key = std::make_shared<SecretBuffer>(requireKey().bytes());
    auto seal = [batch, key] { return sealItems(*batch, *key); };
    envelopes = co_await onWorkerThread(std::move(seal));
    // Locked meanwhile, or another account's vault opened: nothing of this is kept.
    const std::span<const std::uint8_t> open = requireKey().bytes();
    if (!std::equal(open.begin(), open.end(), key->bytes().begin(), key->bytes().end())) {
      throw VaultError(kLocked);
    }
  }
  const std::int64_t now = m_env.now();
  VaultState next = current();
  std::map<std::string, const VaultItem*> existing;
  for (const VaultItem& item : next.items) existing.emplace(item.id, &item);
  std::vector<VaultItem> saved;
  std::vector<VaultItem> before; // what the saves replace, to put back if they are not stored
  std::unordered_map<std::string, std::string> handedOver;
  for (std::size_t i = 0; i < batch->size(); ++i) {
    ItemSave& save = (*batch)[i];
    const std::string itemId = *save.id;
    const auto found = existing.find(itemId);
    const VaultItem* old = found == existing.end() ? nullptr : found->second;
    if (old) before.push_back(*old);
    handedOver.insert_or_assign(itemId, std::move(envelopes[i]));
    saved.push_back(VaultItem{.id = itemId,
                              .payload = std::move(save.payload),
                              .rev = old ? old->rev : 0,
                              .createdAt = old ? old->createdAt : now,
                              .updatedAt = now,
                              .deleted = false,
                              .pendingPush = true});
  }
  // A saved item moves to the end, after the items it did not change.
  const std::set<std::string> savedIds(ids.begin(), ids.end());
  std::erase_if(next.items, [&](const VaultItem& item) { return savedIds.contains(item.id); });
  for (VaultItem& item : saved) next.items.push_back(std::move(item));
  publish(std::move(next));
  std::exception_ptr failure;
  try {
    co_await persist(std::move(handedOver));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && m_vaultKey) {
    // Not stored on this device: the changes are taken back, so the vault shows (and a later
    // write or sync sends) only what was saved. (A vault locked meanwhile shows nothing.)
    VaultState back = current();
    std::erase_if(back.items, [&](const VaultItem& item) { return savedIds.contains(item.id); });
    for (VaultItem& item : before) back.items.push_back(std::move(item));
    publish(std::move(back));
  }
  if (failure) std::rethrow_exception(failure);
  m_work.spawn(runSync());
  co_return ids;
}

Task<void> VaultRepository::deleteItem(std::string id) {
  if (!current().byId(id)) co_return;
  requireKey();
  VaultState next = current();
  for (VaultItem& item : next.items) {
    if (item.id != id) continue;
    item.updatedAt = m_env.now();
    item.deleted = true;
    item.pendingPush = true;
  }
  publish(std::move(next));
  co_await persist();
  m_work.spawn(runSync());
}

Task<void> VaultRepository::persist(std::unordered_map<std::string, std::string> handedOver) {
  if (!m_vaultKey) co_return;
  const std::vector<VaultItem>& items = current().items;
  std::vector<StoredItem> records(items.size());
  const SecretBuffer& key = *m_vaultKey;
  parallelFor(items.size(), [&](std::size_t i) {
    const VaultItem& item = items[i];
    StoredItem& record = records[i];
    if (const auto given = handedOver.find(item.id); given != handedOver.end()) {
      record.ciphertext = std::move(given->second); // each item is visited once
    } else if (!item.deleted) {
      record.ciphertext = vault_crypto::encryptItem(item.id, payloadToJson(item.payload), key);
    }
    record.id = item.id;
    record.rev = item.rev;
    record.deleted = item.deleted;
    record.createdAt = item.createdAt;
    record.updatedAt = item.updatedAt;
    record.pendingPush = item.pendingPush;
  });
  co_await m_local.saveItems(std::move(records));
}

namespace {

// A device-local document opened with key, or none when it does not open.
std::optional<Json> openWith(std::string_view envelope, std::string_view context,
                             const SecretBuffer& key) {
  try {
    return vault_crypto::decryptItem(envelope, context, key);
  } catch (const CryptoFailure&) {
    return std::nullopt;
  }
}

} // namespace

std::string VaultRepository::sealLocal(const Json& object, std::string_view context) const {
  return vault_crypto::encryptItem(context, object, requireKey());
}

Task<std::string> VaultRepository::sealLocalOffLoop(Json object, std::string context) const {
  auto seal = [object = std::move(object), context = std::move(context),
               key = SecretBuffer(requireKey().bytes())] {
    return vault_crypto::encryptItem(context, object, key);
  };
  co_return co_await onWorkerThread(std::move(seal));
}

Task<std::optional<Json>> VaultRepository::openLocalOffLoop(std::string envelope,
                                                            std::string context) const {
  auto open = [envelope = std::move(envelope), context = std::move(context),
               key = SecretBuffer(requireKey().bytes())] {
    return openWith(envelope, context, key);
  };
  co_return co_await onWorkerThread(std::move(open));
}

std::optional<Json> VaultRepository::openLocal(std::string_view envelope,
                                               std::string_view context) const {
  return openWith(envelope, context, requireKey());
}

Task<void> VaultRepository::setServerUrl(std::string address) {
  std::string url = trimmed(address);
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) throw VaultError("Enter a server address.");
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    throw VaultError("Enter an address starting with https://.");
  }
  // Sign-in sends what proves the master password, and every request a token: in the clear only
  // to this device itself.
  if (url.rfind("http://", 0) == 0 && !isLoopbackAddress(url)) {
    throw VaultError(
        "Use an address starting with https:// for a server on another machine, so that your "
        "sign-in is never sent unencrypted.");
  }
  co_await m_local.saveSetting(kServerUrlSetting, url);
  m_client->setServerUrl(url);
  VaultState next = current();
  next.serverUrl = url;
  publish(std::move(next));
}

Task<void> VaultRepository::signOut() {
  stopSyncing();
  m_vaultKey.reset();
  co_await m_client->logout();
  co_await m_secure.clearAll();
  std::exception_ptr failure;
  try {
    co_await m_local.clearAll();
  } catch (const StorageFailure&) {
    failure = std::current_exception();
  }
  if (failure) {
    // The account's files are still here: the device stays locked with them.
    lock();
    std::rethrow_exception(failure);
  }
  VaultState next;
  next.status = VaultStatus::signedOut;
  next.serverUrl = current().serverUrl;
  next.quickUnlockEnabled = current().quickUnlockEnabled;
  next.keychainAvailable = m_secure.keychainAvailable();
  publish(std::move(next));
}

} // namespace vesk
