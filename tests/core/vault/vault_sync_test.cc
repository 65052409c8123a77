// Two devices of one account synchronising through the real vesk-sync.
#include "app/core/failure.h"
#include "app/core/vault/vault_repository.h"
#include "app/platform/platform_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/run_loop.h"
#include "tests/support/secret_service.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::runUntilDone;

constexpr char kEmail[] = "ada@example.com";

std::int64_t realNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A device with its own data folder; without a secret service, so two can share a process (the
// secret service's entries have fixed names, one set per desktop session).
struct Device {
  explicit Device(const testing::SyncServer& server)
      : repository(VaultRepository::Environment{.dataDirectory = folder.path(),
                                                .defaultServerUrl = server.url(),
                                                .now = realNow,
                                                .deviceName = "device"}) {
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
  a.repository.lock();
  try {
    runUntilDone(a.repository.exportBackup(SecretText("backup")));
    ADD_FAILURE() << "exported while locked";
  } catch (const VaultError& failure) {
    EXPECT_EQ(failure.message(), std::string("The vault is locked."));
  }
}

} // namespace
} // namespace vesk
