/*
 * Checks SecureStore through the real secure storage plug-in in three situations: with a secret
 * service running, with none until one appears midway, and with no plug-in at all. Registering the
 * plug-in fills the registry, whose storage is then handed to the store by pointer. Failed
 * operations come back as false or nullopt, and keychainAvailable is what tells an unreachable
 * service from a missing entry. The log is captured to show that failures are reported without the
 * secret.
 */
#include "app/core/storage/secure_store.h"
#include "app/platform/platform_registry.h"
#include "tests/support/plugin_registration.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/secret_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using testing::runUntilDone;

constexpr char kSecret[] = "c2GrvpJ1KDO8gHXfBKFhdB3pbx1iBJtlbSM7RJXaXSm=";

// Every debug message of the process, to check what reaches the log.
std::string& debugLog() {
  // Built on first use and never cleared, so a search covers whatever was captured so far in the
  // process.
  static std::string log;
  return log;
}

// GLib passes a message as a list of key and value fields; only the MESSAGE text is kept, one per
// line. Returning HANDLED tells GLib the message has been dealt with.
GLogWriterOutput captureLog(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "MESSAGE") == 0) {
      debugLog() += static_cast<const char*>(fields[i].value);
      debugLog() += '\n';
    }
  }
  return G_LOG_WRITER_HANDLED;
}

// The plug-in must be registered before the storage is fetched. Tests declare the registry ahead
// of the store, so it is destroyed after it.
SecureStorage& registerSecureStorage(PlatformRegistry& registry) {
  testing::registerPlugin(registry, kVeskSecureStoragePluginName,
                          vesk_secure_storage_plugin_register_with_registrar);
  return *registry.secureStorage();
}

// Copies the secret into a plain string that EXPECT_EQ can compare and print, while keeping a
// missing entry distinct from an empty one.
std::optional<std::string> text(std::optional<SecretBuffer> value) {
  if (!value) return std::nullopt;
  return std::string(value->view());
}

TEST(SecureStoreTest, EntriesAgainstTheSecretService) {
  testing::SecretService service;
  PlatformRegistry registry;
  SecureStore store(&registerSecureStorage(registry), "/data");
  EXPECT_TRUE(runUntilDone(store.writeTokens(SecretBuffer(std::string_view("{\"t\":1}")))));
  EXPECT_TRUE(runUntilDone(store.writeQuickUnlockKey(SecretBuffer(std::string_view(kSecret)))));
  EXPECT_TRUE(runUntilDone(store.writeDeviceId(SecretBuffer(std::string_view("device-7")))));
  EXPECT_EQ(text(runUntilDone(store.readTokens())), "{\"t\":1}");
  EXPECT_EQ(text(runUntilDone(store.readQuickUnlockKey())), kSecret);

  runUntilDone(store.clearAll());
  EXPECT_EQ(text(runUntilDone(store.readTokens())), std::nullopt);
  EXPECT_EQ(text(runUntilDone(store.readQuickUnlockKey())), std::nullopt);
  EXPECT_EQ(text(runUntilDone(store.readDeviceId())), "device-7"); // the device id stays
  EXPECT_TRUE(store.keychainAvailable());
}

TEST(SecureStoreTest, WithoutASecretServiceWritesFailQuietlyUntilItComesBack) {
  // GLib accepts a writer function only once per program, so this one stays in place for later
  // tests in the same process.
  g_log_set_writer_func(captureLog, nullptr, nullptr);
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  testing::PrivateSessionBus bus; // no secret service on it yet
  PlatformRegistry registry;
  SecureStore store(&registerSecureStorage(registry), "/data");

  // The store counts as available until an operation has actually failed.
  EXPECT_TRUE(store.keychainAvailable());
  EXPECT_FALSE(runUntilDone(store.writeQuickUnlockKey(SecretBuffer(std::string_view(kSecret)))));
  EXPECT_FALSE(store.keychainAvailable());
  EXPECT_EQ(text(runUntilDone(store.readTokens())), std::nullopt);
  runUntilDone(store.clearTokens());
  // Write, read and delete each log under their own wording, so each of the three calls above must
  // have left its line.
  EXPECT_NE(debugLog().find("Secure storage unavailable on write: "), std::string::npos);
  EXPECT_NE(debugLog().find("Secure storage unavailable on read: "), std::string::npos);
  EXPECT_NE(debugLog().find("Secure storage unavailable on delete: "), std::string::npos);
  // The failed write was handed this value, so its error report is where it could have leaked.
  EXPECT_EQ(debugLog().find(kSecret), std::string::npos);

  testing::KeyringDaemon keyring(bus); // the service appears
  // Still nullopt, but now because the entry does not exist; reaching the service is enough to
  // turn availability back on.
  EXPECT_EQ(text(runUntilDone(store.readDeviceId())), std::nullopt);
  EXPECT_TRUE(store.keychainAvailable());
  EXPECT_EQ(debugLog().find(kSecret), std::string::npos);
}

TEST(SecureStoreTest, NoPlugInBehavesAsAnUnavailableStore) {
  // A null storage must act like an unreachable service: the write returns false and the read
  // gives nothing.
  SecureStore store(nullptr, "/data");
  EXPECT_FALSE(runUntilDone(store.writeDeviceId(SecretBuffer(std::string_view("d")))));
  EXPECT_FALSE(store.keychainAvailable());
  EXPECT_EQ(text(runUntilDone(store.readDeviceId())), std::nullopt);
}

} // namespace
} // namespace vesk
