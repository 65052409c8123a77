// Two devices of one account synchronising through the real vesk-sync.
#include "app/core/async/task_scope.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/unsent_changes.h"
#include "app/core/vault/vault_repository.h"
#include "app/platform/platform_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/run_loop.h"
#include "tests/support/secret_service.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace vesk {
namespace {

using testing::runUntilDone;

constexpr char kEmail[] = "ada@example.com";
constexpr char kExpired[] = "This session expired. Sign in again to resume syncing.";

std::int64_t realNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

VaultRepository::Environment environmentOf(const std::string& folder,
                                           const testing::SyncServer& server) {
  return VaultRepository::Environment{
      .dataDirectory = folder, .defaultServerUrl = server.url(), .now = realNow, .deviceName = "device"};
}

// A device with its own data folder, without a secret service.
struct Device {
  explicit Device(const testing::SyncServer& server)
      : repository(environmentOf(folder.path(), server)) {
    runUntilDone(repository.bootstrap());
  }
  const VaultState& state() const { return repository.state().value(); }
  std::vector<std::string> liveNames() const {
    std::vector<std::string> names;
    for (const VaultItem& item : state().live()) names.push_back(item.name());
    return names;
  }
  // Lets background pushes finish.
  void settle() {
    testing::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    testing::runLoopUntil([this] { return !state().syncing; });
  }
  bool hasLive(const std::string& name) const {
    const std::vector<std::string> names = liveNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  testing::TempDir folder;
  VaultRepository repository;
};

HostPayload host(const std::string& name) {
  HostPayload payload;
  payload.name = name;
  payload.hostname = name + ".example.com";
  return payload;
}

TEST(VaultSyncTest, TwoDevicesShareOneVault) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("first password"), ""));
  EXPECT_EQ(a.state().status, VaultStatus::unlocked);
  const std::string web = runUntilDone(a.repository.saveItem(host("web")));
  runUntilDone(a.repository.saveItem(CredentialPayload{.name = "root", .password = SecretText("pw")}));
  runUntilDone(a.repository.saveItem(SshKeyPayload{.name = "deploy", .privateKey = SecretText("k")}));
  a.settle();
  runUntilDone(a.repository.sync());
  EXPECT_EQ(a.state().pendingCount(), 0);
  EXPECT_GE(a.state().revision, 3); // pushes started by each edit may overlap

  Device b(server);
  runUntilDone(b.repository.signIn(kEmail, SecretText("first password")));
  EXPECT_EQ(b.liveNames(), (std::vector<std::string>{"web", "root", "deploy"}));
  const auto& credential = std::get<CredentialPayload>(b.state().items[1].payload);
  EXPECT_EQ(credential.password.view(), "pw");

  // B deletes; A sees the tombstone after its next sync.
  runUntilDone(b.repository.deleteItem(web));
  b.settle();
  runUntilDone(a.repository.sync());
  ASSERT_NE(a.state().byId(web), nullptr);
  EXPECT_TRUE(a.state().byId(web)->deleted);
  EXPECT_EQ(a.liveNames(), (std::vector<std::string>{"root", "deploy"}));

  // Concurrent edits of one item: the later edit wins on both devices.
  const std::string root = a.state().items[1].id;
  runUntilDone(a.repository.saveItem(CredentialPayload{.name = "root (A)"}, root));
  a.settle();
  runUntilDone(b.repository.saveItem(CredentialPayload{.name = "root (B)"}, root));
  b.settle();
  runUntilDone(a.repository.sync());
  runUntilDone(b.repository.sync());
  EXPECT_EQ(a.state().byId(root)->name(), "root (B)");
  EXPECT_EQ(b.state().byId(root)->name(), "root (B)");

  // A new master password on A ends B's session.
  runUntilDone(a.repository.changeMasterPassword(SecretText("first password"),
                                                 SecretText("second password")));
  runUntilDone(b.repository.sync());
  EXPECT_EQ(b.state().syncMessage, "This session expired. Sign in again to resume syncing.");
  runUntilDone(a.repository.sync());
  EXPECT_EQ(a.state().syncMessage, std::nullopt);

  // The server goes away: changes wait, and the next sync after it is back pushes them.
  server.stop();
  runUntilDone(a.repository.saveItem(host("offline edit")));
  a.settle();
  runUntilDone(a.repository.sync());
  EXPECT_TRUE(a.state().offline);
  EXPECT_EQ(a.state().pendingCount(), 1);
  server.start();
  runUntilDone(a.repository.sync());
  EXPECT_FALSE(a.state().offline);
  EXPECT_EQ(a.state().pendingCount(), 0);
  Device c(server);
  runUntilDone(c.repository.signIn(kEmail, SecretText("second password")));
  // A new device takes the items in the order the server last changed them.
  EXPECT_EQ(c.liveNames(), (std::vector<std::string>{"deploy", "root (B)", "offline edit"}));

  // Deleting the account signs A out and leaves nothing on the server.
  EXPECT_THROW(runUntilDone(a.repository.deleteAccount(SecretText("wrong"))), ApiException);
  runUntilDone(a.repository.deleteAccount(SecretText("second password")));
  EXPECT_EQ(a.state().status, VaultStatus::signedOut);
  Device d(server);
  EXPECT_THROW(runUntilDone(d.repository.signIn(kEmail, SecretText("second password"))),
               ApiException);
}

TEST(VaultSyncTest, ASessionKeptInTheSecretServiceOutlivesARestartUntilSignOut) {
  testing::SecretService keyring;
  PlatformRegistry registry;
  testing::registerPlugin(registry, kVeskSecureStoragePluginName,
                          vesk_secure_storage_plugin_register_with_registrar);
  testing::SyncServer server;
  testing::TempDir folder;
  auto start = [&] {
    auto repository = std::make_unique<VaultRepository>(
        VaultRepository::Environment{.dataDirectory = folder.path(),
                                     .secureStorage = registry.secureStorage(),
                                     .defaultServerUrl = server.url(),
                                     .now = realNow,
                                     .deviceName = "desk"});
    runUntilDone(repository->bootstrap());
    return repository;
  };
  auto first = start();
  runUntilDone(first->registerAccount(kEmail, SecretText("password"), ""));
  runUntilDone(first->saveItem(host("web")));
  runUntilDone(first->sync());
  const std::string deviceId = first->device().id;
  first.reset();

  Device other(server);
  runUntilDone(other.repository.signIn(kEmail, SecretText("password")));
  runUntilDone(other.repository.saveItem(host("db")));
  other.settle();

  // The restarted app is still signed in: it unlocks and syncs without signing in again.
  auto second = start();
  EXPECT_EQ(second->state().value().status, VaultStatus::locked);
  EXPECT_EQ(second->device().id, deviceId);
  runUntilDone(second->unlock(SecretText("password"))); // which starts a sync
  testing::runLoopUntil([&] { return !second->state().value().syncing; });
  EXPECT_EQ(second->state().value().syncMessage, std::nullopt);
  EXPECT_EQ(second->state().value().live().size(), 2u);

  // Signing out ends the session on the server and leaves nothing to resume on the device.
  runUntilDone(second->signOut());
  EXPECT_EQ(runUntilDone(other.repository.client().listSessions()).size(), 1u);
  second.reset();
  auto third = start();
  EXPECT_EQ(third->state().value().status, VaultStatus::signedOut);
  EXPECT_EQ(third->device().id, deviceId);
}

TEST(VaultSyncTest, BackupsRoundTripAndImportTwice) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  const std::string web = runUntilDone(a.repository.saveItem(host("web")));
  const std::string db = runUntilDone(a.repository.saveItem(host("db")));
  const std::string backup = runUntilDone(a.repository.exportBackup(SecretText("backup")));
  runUntilDone(a.repository.deleteItem(db));
  runUntilDone(a.repository.saveItem(host("web renamed"), web));

  // Importing brings the tombstone back and restores the renamed item; twice adds nothing.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(runUntilDone(a.repository.importBackup(backup, SecretText("backup"))), 2u);
    EXPECT_EQ(a.state().items.size(), 2u);
    EXPECT_EQ(a.state().byId(db)->name(), "db");
    EXPECT_FALSE(a.state().byId(db)->deleted);
    EXPECT_EQ(a.state().byId(web)->name(), "web");
  }
  EXPECT_THROW(runUntilDone(a.repository.importBackup(backup, SecretText("wrong"))),
               CryptoFailure);
  // A backup whose entry lost its payload is named as damaged, and nothing of it is taken.
  const std::string damaged = runUntilDone(vault_crypto::sealBackup(
      Json{{"items", Json::array({Json{{"id", "x"}}})}}, SecretText("backup")));
  try {
    runUntilDone(a.repository.importBackup(damaged, SecretText("backup")));
    ADD_FAILURE() << "a damaged backup was imported";
  } catch (const Failure& failure) {
    EXPECT_EQ(userMessage(failure), "This backup is damaged and cannot be imported.");
  }
  EXPECT_EQ(a.state().byId("x"), nullptr);
  a.repository.lock();
  try {
    runUntilDone(a.repository.exportBackup(SecretText("backup")));
    ADD_FAILURE() << "exported while locked";
  } catch (const VaultError& failure) {
    EXPECT_EQ(failure.message(), std::string("The vault is locked."));
  }
}

// The session of this device ends on the server (signed out from another device, a refresh
// answer lost for good): the edits made here are not lost, and reach the server once the person
// signs in again.
TEST(VaultSyncTest, PendingEditsOutliveAnExpiredSessionAndGoOutAfterSigningInAgain) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  runUntilDone(a.repository.saveItem(host("web")));
  a.settle();
  Device b(server);
  runUntilDone(b.repository.signIn(kEmail, SecretText("password")));
  for (const ServerSession& session : runUntilDone(b.repository.client().listSessions())) {
    if (!session.current) runUntilDone(b.repository.client().revokeSession(session.id));
  }

  runUntilDone(a.repository.saveItem(host("edited after the session ended")));
  a.settle();
  EXPECT_EQ(a.state().syncMessage, kExpired);
  EXPECT_EQ(a.state().pendingCount(), 1);
  // What a sign-out now would lose, for its question to say.
  EXPECT_EQ(unsentChangesWarning(runUntilDone(a.repository.sendPendingChanges())),
            "1 change made on this device has not reached the sync server and will be lost.");

  // Another account would replace this device's copy, and the unsent change with it.
  EXPECT_EQ(testing::failureMessageOf<VaultError>(
                a.repository.signIn("grace@example.com", SecretText("password"))),
            "This device holds the vault of ada@example.com, so sign in with that account or "
            "sign out of it first.");
  runUntilDone(a.repository.signIn(kEmail, SecretText("password")));
  a.settle();
  runUntilDone(a.repository.sync());
  EXPECT_EQ(a.state().pendingCount(), 0);
  EXPECT_EQ(a.state().syncMessage, std::nullopt);
  EXPECT_TRUE(a.hasLive("edited after the session ended"));
  runUntilDone(b.repository.sync());
  EXPECT_TRUE(b.hasLive("edited after the session ended"));
}

// The server accepted the sign-in, then the device could not store the account: no session may
// stay open for a device that is signed out.
TEST(VaultSyncTest, ASignInThatFailsOnTheDeviceLeavesNoSessionBehind) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  Device b(server);
  std::filesystem::create_directories(b.folder.file("account.json.tmp")); // no file goes there
  EXPECT_EQ(testing::failureMessageOf<Failure>(b.repository.signIn(kEmail, SecretText("password"))),
            "Vesk could not save a file on this device.");
  EXPECT_EQ(b.state().status, VaultStatus::signedOut);
  EXPECT_FALSE(b.repository.client().tokens());
  EXPECT_EQ(runUntilDone(a.repository.client().listSessions()).size(), 1u);
}

// Locked at the sign-out question: the changes sealed in the cache still go out first.
TEST(VaultSyncTest, ALockedDeviceSendsItsCachedChangesBeforeSignOut) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  server.stop();
  runUntilDone(a.repository.saveItem(host("made offline")));
  a.settle();
  EXPECT_EQ(a.state().pendingCount(), 1);
  a.repository.lock();
  server.start();
  EXPECT_EQ(unsentChangesWarning(runUntilDone(a.repository.sendPendingChanges())), "");
  EXPECT_EQ(runUntilDone(a.repository.sendPendingChanges()), 0u); // nothing is sent twice
  runUntilDone(a.repository.signOut());
  Device b(server);
  runUntilDone(b.repository.signIn(kEmail, SecretText("password")));
  EXPECT_EQ(b.liveNames(), std::vector<std::string>{"made offline"});
}

// One item that opens but does not read, and one the server refuses, hold up nothing: the
// revision moves on, the other items come and go, and unlocking still works.
TEST(VaultSyncTest, AnUnreadableOrRefusedItemHoldsUpNothing) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  Device b(server);
  runUntilDone(b.repository.signIn(kEmail, SecretText("password")));

  // Another device (a newer app, a fault) stored an item whose port is a text.
  const AccountInfo account = *a.state().account;
  const UnlockedVault keys = runUntilDone(vault_crypto::unlock(
      LockedVault{.kdf = account.kdf, .salt = account.kdfSalt,
                  .wrappedVaultKey = account.protectedVaultKey},
      SecretText("password")));
  Json odd = payloadToJson(host("odd"));
  odd["port"] = "twenty-two";
  runUntilDone(b.repository.client().pushItems(
      {PushRecord{.id = "odd", .ciphertext = vault_crypto::encryptItem("odd", odd, keys.vaultKey)}}));
  runUntilDone(b.repository.saveItem(host("from b")));
  b.settle();

  const std::string tooLong(300, 'x'); // an id the server does not take
  runUntilDone(a.repository.saveItem(host("web")));
  runUntilDone(a.repository.saveItem(host("refused"), tooLong));
  runUntilDone(a.repository.saveItem(host("db")));
  a.settle();
  runUntilDone(a.repository.sync());
  EXPECT_TRUE(a.hasLive("from b"));
  EXPECT_EQ(a.state().byId("odd"), nullptr);
  EXPECT_EQ(a.state().pendingCount(), 1);
  ASSERT_EQ(a.state().refusedPushes.count(tooLong), 1u);
  EXPECT_EQ(a.state().syncMessage, "The sync server did not accept the change to \"refused\", so "
                                   "it is kept on this device only.");
  EXPECT_EQ(a.state().refusedPushes.at(tooLong), "The field \"id\" is too long.");
  const std::int64_t revision = a.state().revision;
  runUntilDone(b.repository.sync());
  EXPECT_TRUE(b.hasLive("web"));
  EXPECT_TRUE(b.hasLive("db"));
  EXPECT_FALSE(b.hasLive("refused"));
  EXPECT_GE(b.state().revision, revision);

  a.repository.lock();
  runUntilDone(a.repository.unlock(SecretText("password")));
  EXPECT_TRUE(a.hasLive("refused"));
  EXPECT_TRUE(a.hasLive("from b"));
}

// A sync storing its revision while the password changes must not put the old wrapped key back.
TEST(VaultSyncTest, APasswordChangedDuringASyncUnlocksWithTheNewPassword) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("old password"), ""));
  for (int i = 0; i < 20; ++i) runUntilDone(a.repository.saveItem(host("host " + std::to_string(i))));
  a.settle();
  TaskScope syncs;
  syncs.spawn(a.repository.sync());
  runUntilDone(a.repository.changeMasterPassword(SecretText("old password"),
                                                 SecretText("new password")));
  a.settle();
  a.repository.lock();
  EXPECT_THROW(runUntilDone(a.repository.unlock(SecretText("old password"))), CryptoFailure);
  runUntilDone(a.repository.unlock(SecretText("new password")));
  EXPECT_EQ(a.liveNames().size(), 20u);

  VaultRepository restarted(environmentOf(a.folder.path(), server));
  runUntilDone(restarted.bootstrap());
  runUntilDone(restarted.unlock(SecretText("new password")));
  EXPECT_EQ(restarted.state().value().live().size(), 20u);
}

// An edit made offline is older than one made elsewhere since: the newer one stays, on the
// server and on both devices.
TEST(VaultSyncTest, AStaleOfflineEditDoesNotOverwriteANewerOne) {
  testing::SyncServer server;
  Device a(server);
  runUntilDone(a.repository.registerAccount(kEmail, SecretText("password"), ""));
  const std::string id = runUntilDone(a.repository.saveItem(host("first")));
  a.settle();
  Device b(server);
  runUntilDone(b.repository.signIn(kEmail, SecretText("password")));

  server.stop();
  runUntilDone(a.repository.saveItem(host("stale edit on a"), id));
  a.settle();
  server.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  runUntilDone(b.repository.saveItem(host("newer edit on b"), id));
  b.settle();

  runUntilDone(a.repository.sync());
  runUntilDone(b.repository.sync());
  EXPECT_EQ(a.state().byId(id)->name(), "newer edit on b");
  EXPECT_EQ(b.state().byId(id)->name(), "newer edit on b");
  EXPECT_EQ(a.state().pendingCount(), 0);
}

} // namespace
} // namespace vesk
