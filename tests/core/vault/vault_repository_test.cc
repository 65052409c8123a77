/*
 * Runs the vault repository against real files in a temporary folder, with or without a secret
 * service, and checks both its visible state and what a later start finds on disk. A Device holds
 * what outlives a run of the app: the folder, the registry and the clock; each repository made
 * from it stands for one start. Most tests place an account first, start a repository, unlock it
 * with the password and then work on items. Locking, or starting a second repository, forces the
 * items to be read again from the cache. The last test needs none of this and queries a hand-built
 * state.
 */
#include "app/core/crypto/base64.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/vault_repository.h"
#include "app/platform/platform_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/run_loop.h"
#include "tests/support/script_server.h"
#include "tests/support/secret_service.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using testing::runUntilDone;

constexpr char kPassword[] = "correct horse battery staple";
constexpr char kDefaultServer[] = "http://127.0.0.1:8470";
constexpr char kLocked[] = "The vault is locked.";

// A device: its data folder, optionally a secret service, and a clock the test moves.
struct Device {
  // Without the service no storage plugin is registered, and the tests then expect the repository
  // to report that no keychain is available.
  explicit Device(bool withSecretService) {
    if (withSecretService) {
      service = std::make_unique<testing::SecretService>();
      testing::registerPlugin(registry, kVeskSecureStoragePluginName,
                              vesk_secure_storage_plugin_register_with_registrar);
    }
  }

  // Each call builds a new repository over the same folder and registry, so a second call acts as
  // a restart of the app. Bootstrap has finished before it is returned, so the state can be read
  // at once. The clock function captures this Device, which must therefore outlive the repository.
  std::unique_ptr<VaultRepository> repository() {
    auto made = std::make_unique<VaultRepository>(
        VaultRepository::Environment{.dataDirectory = folder.path(),
                                     .secureStorage = registry.secureStorage(),
                                     .defaultServerUrl = kDefaultServer,
                                     .now = [this] { return clock; },
                                     .deviceName = "workstation"});
    runUntilDone(made->bootstrap());
    return made;
  }

  // Puts an account on the device, as a sign-in would have left it.
  void placeAccount() {
    // Real key derivation and wrapping, so unlocking with kPassword later goes through the same
    // cryptography as for an account made by the app.
    const NewAccountKeys keys =
        runUntilDone(vault_crypto::createAccountKeys(SecretText(kPassword)));
    account = AccountInfo{.id = "acc-1",
                          .email = "ada@example.com",
                          .kdf = keys.kdf,
                          .kdfSalt = keys.salt,
                          .protectedVaultKey = keys.wrappedVaultKey,
                          .protectedPrivateKey = keys.sealedPrivateKey,
                          .publicKey = keys.publicKey};
    // Kept in the clear so that a test can seal an item of its own with the key this account's
    // cache uses.
    vaultKey = std::string(keys.vaultKey.view());
    LocalStore store(folder.path());
    runUntilDone(store.init());
    // The 42 is the revision stored beside the account; a repository started afterwards reports
    // it. Call this before making the repository, which looks for the account as it starts.
    runUntilDone(store.saveAccount(account, 42));
  }

  // Reads the file anew at each call, so it shows what has reached the disk rather than what a
  // repository holds in memory. With exceptions turned off, a missing or broken file gives a
  // discarded value instead of a parse error.
  Json settings() const {
    std::ifstream file(folder.file("settings.json"));
    return Json::parse(file, nullptr, false);
  }

  // Declared before the registry and so destroyed after it: the plugin registered there goes away
  // while the service is still running.
  std::unique_ptr<testing::SecretService> service;
  PlatformRegistry registry;
  testing::TempDir folder;
  // Read through the repository's clock function at each use, so a test can move it between two
  // saves and then tell their times apart.
  std::int64_t clock = 1000;
  AccountInfo account;
  std::string vaultKey;
};

// The address follows from the name: "web" gives "web.example.com". Leaving out the second
// argument makes a host that was never connected to, which sorts after the connected ones.
HostPayload host(const std::string& name, std::optional<std::int64_t> lastConnectedAt = {}) {
  HostPayload payload;
  payload.name = name;
  payload.hostname = name + ".example.com";
  payload.lastConnectedAt = lastConnectedAt;
  return payload;
}

std::vector<std::string> namesOf(const std::vector<VaultItem>& items) {
  std::vector<std::string> names;
  for (const VaultItem& item : items) names.push_back(item.name());
  return names;
}

TEST(VaultRepositoryTest, FreshDeviceIsSignedOutAndKeepsItsDeviceId) {
  Device device(true);
  auto first = device.repository();
  const VaultState& state = first->state().value();
  EXPECT_EQ(state.status, VaultStatus::signedOut);
  EXPECT_EQ(state.serverUrl, kDefaultServer);
  EXPECT_FALSE(state.quickUnlockEnabled); // no local authentication on this platform
  EXPECT_TRUE(state.keychainAvailable);
  EXPECT_EQ(first->device().name, "workstation");
  EXPECT_EQ(first->device().id.size(), 36u);
  // The second start has to get the id from what the first one stored, since nothing passes
  // between the two repositories in memory.
  EXPECT_EQ(device.repository()->device().id, first->device().id);
}

TEST(VaultRepositoryTest, WithoutASecretServiceEveryStartMakesANewDeviceId) {
  Device device(false);
  device.placeAccount();
  auto first = device.repository();
  const VaultState& state = first->state().value();
  EXPECT_EQ(state.status, VaultStatus::locked);
  EXPECT_EQ(state.revision, 42);
  EXPECT_FALSE(state.quickUnlockAvailable);
  EXPECT_FALSE(state.keychainAvailable);
  // The folder is the same for both starts, so differing ids show that the id is not written there
  // as a fallback when no secret service is present.
  EXPECT_NE(device.repository()->device().id, first->device().id);
}

TEST(VaultRepositoryTest, UnlockEditAndReadBackFromTheCache) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  // The refusal arrives through the returned task, not as an exception from the call itself;
  // failureMessageOf runs the task and hands back the message.
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->saveItem(host("web"))), kLocked);
  // A wrong password leaves the vault as it was, so the right one can be tried next on the same
  // repository.
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->unlock(SecretText("wrong"))),
            "That master password did not unlock this vault.");
  runUntilDone(repository->unlock(SecretText(kPassword)));
  EXPECT_EQ(repository->state().value().status, VaultStatus::unlocked);
  EXPECT_TRUE(repository->state().value().items.empty());

  const std::string web = runUntilDone(repository->saveItem(host("web")));
  device.clock = 2000;
  const std::string db = runUntilDone(repository->saveItem(host("DB", 500)));
  device.clock = 3000;
  runUntilDone(repository->saveItem(host("api", 500)));
  runUntilDone(repository->saveItem(CredentialPayload{.name = "root"}));
  // Latest connection first, then by name without regard to case. "api" and "DB" share the time
  // 500, so the name decides; a plain byte comparison would put "DB" first. "web" has no
  // connection time and comes last.
  EXPECT_EQ(namesOf(repository->hosts().value()), (std::vector<std::string>{"api", "DB", "web"}));

  // Saving again moves the item to the end and keeps its creation time.
  device.clock = 4000;
  // Passing the id makes this a change to the existing item instead of a new one, although the
  // name differs.
  runUntilDone(repository->saveItem(host("web2"), web));
  const VaultState& state = repository->state().value();
  EXPECT_EQ(state.items.back().id, web);
  EXPECT_EQ(state.items.back().createdAt, 1000);
  EXPECT_EQ(state.items.back().updatedAt, 4000);
  // Four items, not five saves: web, DB, api and root each count once, and saving web again adds
  // nothing to the count.
  EXPECT_EQ(state.pendingCount(), 4);

  // A deleted item keeps its place and leaves the lists.
  runUntilDone(repository->deleteItem(db));
  // The items are now DB, api, root and web, because the second save moved web to the end; the
  // deleted DB therefore stands first.
  EXPECT_EQ(repository->state().value().items[0].id, db);
  EXPECT_TRUE(repository->state().value().byId(db)->deleted);
  EXPECT_EQ(repository->state().value().live().size(), 3u);
  EXPECT_EQ(namesOf(repository->hosts().value()), (std::vector<std::string>{"api", "web2"}));
  runUntilDone(repository->deleteItem("no-such-id")); // nothing happens

  // A copy, because lock() empties the items and the comparison after the restart still needs
  // them.
  const std::vector<VaultItem> before = repository->state().value().items;
  repository->lock();
  EXPECT_TRUE(repository->state().value().items.empty());
  // Sealing is a plain call and not a task, so while locked it throws directly.
  EXPECT_THROW(repository->sealLocal(Json::object(), "history"), VaultError);

  // Read back: the same items; a tombstone keeps its fields but no content.
  auto restarted = device.repository();
  runUntilDone(restarted->unlock(SecretText(kPassword)));
  std::vector<VaultItem> expected = before;
  // The first item is the deleted DB. Its content is not kept in the cache, and a tombstone read
  // back carries an empty snippet in place of the host it was.
  expected[0].payload = SnippetPayload{};
  EXPECT_EQ(restarted->state().value().items, expected);
}

// Many items at once, as an import stores them: sealed beside the loop, in one write, each at
// its given or a new id, an existing one moved to the end; all read back after a restart.
TEST(VaultRepositoryTest, ManyItemsAreSavedTogether) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  const std::string web = runUntilDone(repository->saveItem(host("web")));
  const std::string db = runUntilDone(repository->saveItem(host("db")));
  std::vector<VaultRepository::ItemSave> saves;
  for (int i = 0; i < 100; ++i) saves.push_back({.payload = host("h" + std::to_string(i))});
  // One of the hundred new items brings its own id, to show that a given id is used even when no
  // item has it yet.
  saves[7].id = "chosen-id";
  saves.push_back({.payload = host("web again"), .id = web});
  // The ids come back in the order of the saves, which is what lets the checks below find
  // "chosen-id" at 7 and the existing item at 100.
  const std::vector<std::string> ids = runUntilDone(repository->saveItems(std::move(saves)));
  ASSERT_EQ(ids.size(), 101u);
  EXPECT_EQ(ids[7], "chosen-id");
  EXPECT_EQ(ids[100], web);
  const VaultState& state = repository->state().value();
  // 102 is db, web and the hundred new hosts: the save with web's id replaces the old item instead
  // of adding a second.
  ASSERT_EQ(state.items.size(), 102u);
  EXPECT_EQ(state.items.front().id, db) << "the one item not saved again stays first";
  EXPECT_EQ(state.items.back().id, web);
  EXPECT_EQ(state.items.back().name(), "web again");
  const std::vector<VaultItem> before = state.items;
  repository->lock();
  auto restarted = device.repository();
  runUntilDone(restarted->unlock(SecretText(kPassword)));
  EXPECT_EQ(restarted->state().value().items, before);
}

// A change this device could not store is taken back: the vault does not show (nor later send)
// what the person was told was not saved.
TEST(VaultRepositoryTest, AChangeThatCannotBeStoredIsTakenBack) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  const std::string web = runUntilDone(repository->saveItem(host("web")));
  // Copied while the item is stored, to compare with after each failed save.
  const std::vector<VaultItem> saved = repository->state().value().items;
  std::filesystem::remove(device.folder.file("vault.json"));
  std::filesystem::create_directory(device.folder.file("vault.json")); // no file can go there

  device.clock = 2000;
  // A new item that cannot be written has to vanish from the state again.
  EXPECT_THROW(runUntilDone(repository->saveItem(host("db"))), std::exception);
  EXPECT_EQ(repository->state().value().items, saved);
  // Changing an existing item takes a different way back: its old name, times and place must
  // return, and removing the changed one would not be enough.
  EXPECT_THROW(runUntilDone(repository->saveItem(host("web2"), web)), std::exception);
  EXPECT_EQ(repository->state().value().items, saved);
  EXPECT_EQ(namesOf(repository->hosts().value()), (std::vector<std::string>{"web"}));
}

TEST(VaultRepositoryTest, CachedItemsThatDoNotOpenAreSkipped) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  runUntilDone(repository->saveItem(host("kept")));
  runUntilDone(repository->saveItem(host("other")));
  // Locking drops the items from memory, so the unlock below has to read the file as edited here.
  repository->lock();

  // Swap the envelopes of the two items: each now names the other's id as its context.
  const std::string path = device.folder.file("vault.json");
  Json vault = Json::parse(std::ifstream(path));
  // The key is still right for both envelopes; what no longer matches is the id each was sealed
  // for, and that alone must keep them from opening.
  std::swap(vault["items"][0]["ciphertext"], vault["items"][1]["ciphertext"]);
  // A tombstone needs no ciphertext, so it is expected to survive although there is nothing to
  // decrypt.
  vault["items"].push_back(Json{{"id", "gone"}, {"deleted", true}, {"rev", 3}});
  // One that opens but does not read as an item (its port is a text).
  Json odd = payloadToJson(host("odd"));
  // Changed before sealing, so decryption succeeds and the failure comes later, when the JSON is
  // turned into a host.
  odd["port"] = "twenty-two";
  vault["items"].push_back(
      Json{{"id", "odd"},
           {"ciphertext", vault_crypto::encryptItem("odd", odd, SecretBuffer(device.vaultKey))}});
  // The temporary stream is closed at the end of this statement, so the whole text is in the file
  // before unlock reads it.
  std::ofstream(path) << vault.dump();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  const VaultState& state = repository->state().value();
  // Of the four cached entries, the two swapped ones and the odd one are skipped without making
  // the unlock fail; the tombstone remains.
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].id, "gone");
  EXPECT_TRUE(state.items[0].deleted);
  EXPECT_EQ(state.items[0].rev, 3);

  // Saving over the tombstone brings the item back with the server revision it had.
  runUntilDone(repository->saveItem(host("revived"), "gone"));
  // The saved item is looked for at the end because saving moves it there, even when it was a
  // tombstone.
  const VaultItem& revived = repository->state().value().items.back();
  EXPECT_EQ(revived.id, "gone");
  EXPECT_FALSE(revived.deleted);
  EXPECT_EQ(revived.rev, 3);
  EXPECT_EQ(revived.name(), "revived");
}

TEST(VaultRepositoryTest, LocalDocumentsAreSealedWithTheVaultKey) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  const Json history = {{"commands", Json::array({"ls"})}};
  const std::string sealed = repository->sealLocal(history, "vesk-command-history-v1");
  EXPECT_EQ(repository->openLocal(sealed, "vesk-command-history-v1"), history);
  // The context is part of the seal. A wrong one gives no document rather than an exception,
  // whereas asking while locked, below, throws.
  EXPECT_EQ(repository->openLocal(sealed, "another-context"), std::nullopt);
  repository->lock();
  EXPECT_THROW(repository->openLocal(sealed, "vesk-command-history-v1"), VaultError);
}

TEST(VaultRepositoryTest, ServerAddressIsTrimmedOrRefused) {
  Device device(false);
  auto repository = device.repository();
  // Both the spaces around the address and the two slashes at its end are removed. The checks that
  // follow look in three places that must agree: the state, the client and the settings file.
  runUntilDone(repository->setServerUrl("  https://sync.example.com//  "));
  EXPECT_EQ(repository->state().value().serverUrl, "https://sync.example.com");
  EXPECT_EQ(repository->client().serverUrl(), "https://sync.example.com");
  EXPECT_EQ(device.settings()["server_url"], "https://sync.example.com");
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->setServerUrl("   ")),
            "Enter a server address.");
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->setServerUrl("sync.example.com")),
            "Enter an address starting with https://.");
  // Plain http would carry the sign-in in the clear: only to this device itself.
  for (const char* remote :
       {"http://sync.example.com", "http://192.168.1.4:8470", "http://127.0.0.1.example.com"}) {
    EXPECT_EQ(testing::failureMessageOf<Failure>(repository->setServerUrl(remote)),
              "Use an address starting with https:// for a server on another machine, so that "
              "your sign-in is never sent unencrypted.")
        << remote;
  }
  // A fresh start still finds the first address, so none of the refused ones was written to disk.
  EXPECT_EQ(device.repository()->state().value().serverUrl, "https://sync.example.com");
  for (const char* local :
       {"http://127.0.0.1:8470", "http://localhost:8470", "http://[::1]:8470"}) {
    runUntilDone(repository->setServerUrl(local));
    EXPECT_EQ(repository->state().value().serverUrl, local);
  }
}

TEST(VaultRepositoryTest, QuickUnlockWithARefusingKeychain) {
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->unlockWithStoredKey()),
            "Quick unlock is not set up on this device.");
  runUntilDone(repository->unlock(SecretText(kPassword)));
  // The call fails, yet the choice is written to the settings. The state still reports quick
  // unlock as not enabled, since there is no keychain to serve it.
  EXPECT_EQ(testing::failureMessageOf<Failure>(repository->setQuickUnlock(true)),
            "This device has no keychain available, so quick unlock cannot be turned on.");
  EXPECT_EQ(device.settings()["quick_unlock"], true);
  EXPECT_FALSE(repository->state().value().quickUnlockEnabled);
}

// A device with an account, one host saved, and quick unlock turned on.
std::unique_ptr<VaultRepository> withQuickUnlock(Device& device) {
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->unlock(SecretText(kPassword)));
  runUntilDone(repository->saveItem(host("web")));
  runUntilDone(repository->setQuickUnlock(true));
  return repository;
}

TEST(VaultRepositoryTest, QuickUnlockOpensTheVaultWithoutThePassword) {
  Device device(true);
  auto repository = withQuickUnlock(device);
  EXPECT_TRUE(repository->state().value().quickUnlockAvailable);

  // The first repository stays unlocked, but the new one starts locked and has just the stored key
  // to go by.
  auto restarted = device.repository();
  EXPECT_TRUE(restarted->state().value().quickUnlockAvailable);
  runUntilDone(restarted->unlockWithStoredKey());
  EXPECT_EQ(namesOf(restarted->hosts().value()), std::vector<std::string>{"web"});

  runUntilDone(restarted->setQuickUnlock(false));
  // Each of these two calls is another start, so the key must be gone from the secret service and
  // not merely from the memory of the repository that turned it off.
  EXPECT_FALSE(device.repository()->state().value().quickUnlockAvailable);
  EXPECT_EQ(testing::failureMessageOf<Failure>(device.repository()->unlockWithStoredKey()),
            "Quick unlock is not set up on this device.");
}

// A stored key that is not this vault's (another account's, a damaged entry) must not open an
// empty vault whose next save would drop every cached item.
TEST(VaultRepositoryTest, AQuickUnlockKeyThatDoesNotFitIsRemovedAndNothingIsLost) {
  Device device(true);
  auto repository = withQuickUnlock(device);
  repository->lock();
  // Built on the same storage and folder as the repository, so what it writes replaces the very
  // entry the repository reads.
  SecureStore store(device.registry.secureStorage(), device.folder.path());
  // It has the length of a proper key and encodes cleanly, so checking the form is not enough: the
  // repository has to find out that it does not open this account's vault.
  const std::string otherVaultKey(32, 'k');
  for (const std::string& stored :
       {toBase64(std::span(reinterpret_cast<const std::uint8_t*>(otherVaultKey.data()), 32)),
        std::string("c2hvcnQ="), std::string("not base64 at all")}) {
    ASSERT_TRUE(runUntilDone(store.writeQuickUnlockKey(SecretBuffer(stored))));
    auto restarted = device.repository();
    // At the start the entry merely exists; that it does not fit comes out at the attempt to
    // unlock.
    ASSERT_TRUE(restarted->state().value().quickUnlockAvailable);
    EXPECT_EQ(testing::failureMessageOf<Failure>(restarted->unlockWithStoredKey()),
              "Quick unlock is not set up on this device.")
        << stored;
    EXPECT_EQ(restarted->state().value().status, VaultStatus::locked);
    EXPECT_FALSE(restarted->state().value().quickUnlockAvailable);
    // The entry is removed after the failed attempt, so each turn of the loop has to write its own
    // value first.
    EXPECT_EQ(runUntilDone(store.readQuickUnlockKey()), std::nullopt);
  }
  // The password does not depend on the stored key, and the host saved earlier is still in the
  // cache.
  runUntilDone(repository->unlock(SecretText(kPassword)));
  EXPECT_EQ(namesOf(repository->hosts().value()), std::vector<std::string>{"web"});
}

TEST(VaultRepositoryTest, QuickUnlockTurnedOnWhileLockedWaitsForTheNextUnlock) {
  Device device(true);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->setQuickUnlock(true)); // locked: no key to store yet
  EXPECT_TRUE(repository->state().value().quickUnlockEnabled);
  // Enabled is the person's choice, available means a key is stored. They differ here until the
  // unlock below provides the key.
  EXPECT_FALSE(repository->state().value().quickUnlockAvailable);
  runUntilDone(repository->unlock(SecretText(kPassword)));
  EXPECT_TRUE(repository->state().value().quickUnlockAvailable);
  repository->lock();
  runUntilDone(repository->setQuickUnlock(true)); // again while locked: the stored key stays
  EXPECT_TRUE(repository->state().value().quickUnlockAvailable);
  runUntilDone(repository->unlockWithStoredKey());
  EXPECT_EQ(repository->state().value().status, VaultStatus::unlocked);
}

// Two data folders of the app on one desktop session (two accounts, a test copy) keep their
// secret-store entries apart.
TEST(VaultRepositoryTest, TwoDataFoldersShareNoSecrets) {
  Device first(true);
  testing::TempDir otherFolder;
  auto a = first.repository();
  // Made by hand and not through a second Device, because both repositories must share one secret
  // service while their folders differ.
  VaultRepository b(VaultRepository::Environment{.dataDirectory = otherFolder.path(),
                                                 .secureStorage = first.registry.secureStorage(),
                                                 .defaultServerUrl = kDefaultServer,
                                                 .now = [] { return std::int64_t(1000); },
                                                 .deviceName = "workstation"});
  runUntilDone(b.bootstrap());
  EXPECT_NE(a->device().id, b.device().id);
  // Starting again on the first folder gives its old id, so the second repository's start did not
  // overwrite the entry.
  EXPECT_EQ(first.repository()->device().id, a->device().id);
}

TEST(VaultRepositoryTest, SignOutKeepsTheSettingsAndTheDeviceId) {
  Device device(true);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->setServerUrl("https://sync.example.com"));
  runUntilDone(repository->unlock(SecretText(kPassword)));
  runUntilDone(repository->saveItem(host("web")));
  const std::string deviceId = repository->device().id;
  // Nothing in this test records a session, so the folder is made here to have something that
  // signing out must remove.
  std::filesystem::create_directories(device.folder.file("recordings"));

  runUntilDone(repository->signOut());
  const VaultState& state = repository->state().value();
  EXPECT_EQ(state.status, VaultStatus::signedOut);
  EXPECT_FALSE(state.account);
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.serverUrl, "https://sync.example.com");
  for (const char* gone : {"vault.json", "account.json", "recordings"}) {
    EXPECT_FALSE(std::filesystem::exists(device.folder.file(gone))) << gone;
  }
  EXPECT_EQ(device.settings()["server_url"], "https://sync.example.com");
  // The id lives in the secret service, which signing out does not clear of it; the next start is
  // the same device to the server.
  EXPECT_EQ(device.repository()->device().id, deviceId);
}

// An item edited again while its earlier version is on its way to the server stays pending
// when the answer for the earlier version arrives.
TEST(VaultRepositoryTest, AnItemEditedDuringItsPushStaysPending) {
  testing::ScriptServer server;
  int pushes = 0;
  server.on("POST", "/api/v1/items", [&](const testing::ScriptServer::Request& request) {
    // The first push is accepted after 200 ms, long enough to edit the item meanwhile. The next
    // one gets a 503, which the test later sees as the offline state.
    if (++pushes > 1) { // the push of the second version finds the server gone, later
      return testing::ScriptServer::Reply{
          .status = 503, .body = "{}", .delay = std::chrono::milliseconds(400)};
    }
    Json results = Json::array();
    const Json pushed = Json::parse(request.body);
    for (const Json& item : pushed["items"]) {
      // Each pushed item is confirmed with revision 7, which the item must take over without
      // losing its pending mark.
      results.push_back(Json{{"id", item["id"]}, {"rev", 7}});
    }
    return testing::ScriptServer::Reply{.body = Json{{"results", results}}.dump(),
                                        .delay = std::chrono::milliseconds(200)};
  });
  server.on("GET", "/api/v1/sync", testing::ScriptServer::Reply{.body = R"({"revision": 0})"});
  Device device(false);
  device.placeAccount();
  auto repository = device.repository();
  runUntilDone(repository->setServerUrl(server.url()));
  runUntilDone(repository->unlock(SecretText(kPassword)));
  // No sign-in takes place here, so the tokens are set by hand. Their expiry is measured by the
  // system clock, not by the Device's, and lies an hour ahead.
  repository->client().setTokens(
      AuthTokens{.accessToken = SecretText("a"),
                 .refreshToken = SecretText("r"),
                 .expiresAt = std::chrono::system_clock::now() + std::chrono::hours(1)});

  const std::string id = runUntilDone(repository->saveItem(host("first")));
  // The count goes up when the request reaches the server, before its delayed reply leaves, so the
  // next save falls between the two.
  EXPECT_TRUE(testing::runLoopUntil([&] { return pushes == 1; }));
  device.clock = 2000;
  runUntilDone(repository->saveItem(host("second"), id)); // while the first push is away
  // Going offline is the sign that the second push has failed, which puts the answer to the first
  // one behind us. Checking earlier could find the revision not yet set.
  EXPECT_TRUE(testing::runLoopUntil([&] { return repository->state().value().offline; }));
  // Looked up by id because the second save may have moved the item.
  const VaultItem& item = *repository->state().value().byId(id);
  EXPECT_EQ(item.rev, 7);        // the first version was accepted...
  EXPECT_TRUE(item.pendingPush); // ...but the second still has to go
  EXPECT_EQ(item.name(), "second");
}

TEST(VaultStateTest, QueriesOrderAndLookUp) {
  VaultState state;
  auto item = [](std::string id, VaultPayload payload, bool deleted = false) {
    return VaultItem{.id = std::move(id), .payload = std::move(payload), .deleted = deleted};
  };
  // The order of this list matters for the known hosts: "8" and "9" name the same host and port,
  // and the later one is to win.
  state.items = {
      item("1", host("beta", 10)),
      item("2", host("Alpha", 10)),
      item("3", host("never")),
      item("4", host("gamma", 20)),
      item("5", host("deleted", 99), true),
      item("6", SshKeyPayload{.name = "work"}),
      item("7", SshKeyPayload{.name = "Home"}),
      item("11", SshKeyPayload{.name = "\u00c9mile"}), // "Émile": folds to "émile"
      item("12", SshKeyPayload{.name = "\u00e9clair"}),
      item("8", KnownHostPayload{.hostname = "a", .port = 22, .fingerprint = "old"}),
      item("9", KnownHostPayload{.hostname = "a", .port = 22, .fingerprint = "new"}),
      item("10", KnownHostPayload{.hostname = "a", .port = 2222, .fingerprint = "other"}),
  };
  // "gamma" connected last, at 20; "Alpha" and "beta" tie at 10 and go by name; "never" has no
  // time. The deleted host would lead with 99 if tombstones were not left out.
  EXPECT_EQ(namesOf(hostsOf(state)), (std::vector<std::string>{"gamma", "Alpha", "beta", "never"}));
  // Case is folded beyond ASCII too: "éclair" comes before "Émile" because c precedes m. Compared
  // byte by byte, the capital É would come first.
  EXPECT_EQ(namesOf(sshKeysOf(state)),
            (std::vector<std::string>{"Home", "work", "\u00e9clair", "\u00c9mile"}));
  const auto known = knownHostsOf(state);
  // Three entries give two keys, since the port is part of the key: port 2222 on "a" stands apart
  // from port 22.
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(known.at(KnownHostPayload::keyFor("a", 22)).fingerprint, "new");
  // Twelve items less the deleted host. The host count below drops from five to four for the same
  // reason.
  EXPECT_EQ(state.live().size(), 11u);
  EXPECT_EQ(state.ofKind(VaultItemKind::host).size(), 4u);
  // Lookup by id does find tombstones, unlike the lists, so a caller has to check the deleted
  // flag; an unknown id gives null.
  ASSERT_NE(state.byId("5"), nullptr);
  EXPECT_TRUE(state.byId("5")->deleted);
  EXPECT_EQ(state.byId("13"), nullptr);
}

} // namespace
} // namespace vesk
