/*
 * Exercises secret storage over D-Bus in three settings: with a secret service for the whole
 * write, read, replace and delete cycle, on a session bus without that service, and with a bus
 * address where nothing listens. Tests register the plugin in a registry of their own and run each
 * storage task to its end before starting the next, so later expectations build on earlier writes.
 * A missing entry reads as no value, whereas a failure to reach the service is thrown as
 * SecureStorageError.
 */
#include "app/platform/platform_registry.h"
#include "tests/support/plugin_registration.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/secret_service.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk {
namespace {

using testing::runUntilDone;

SecureStorage& registerSecureStorage(PlatformRegistry& registry) {
  testing::registerPlugin(registry, kVeskSecureStoragePluginName,
                          vesk_secure_storage_plugin_register_with_registrar);
  return *registry.secureStorage();
}

constexpr char kScope[] = "/home/ada/.local/share/vesk";

// Gives nullopt for an entry that does not exist and lets errors through as exceptions. The text
// is copied out, because the view points into a buffer that ends with this function.
std::optional<std::string> readText(SecureStorage& storage, const std::string& key,
                                    const std::string& scope = kScope) {
  std::optional<SecretBuffer> value = runUntilDone(storage.read(scope, key));
  if (!value) return std::nullopt;
  return std::string(value->view());
}

TEST(SecureStoragePluginTest, WritesReadsAndDeletesAgainstTheSecretService) {
  testing::SecretService service;
  PlatformRegistry registry;
  SecureStorage& storage = registerSecureStorage(registry);

  EXPECT_EQ(readText(storage, "vesk.device_id"), std::nullopt);
  runUntilDone(storage.write(kScope, "vesk.device_id", SecretBuffer(std::string_view("device-1"))));
  runUntilDone(storage.write(kScope, "vesk.tokens", SecretBuffer(std::string_view("{\"access\":1}"))));
  EXPECT_EQ(readText(storage, "vesk.device_id"), "device-1");
  EXPECT_EQ(readText(storage, "vesk.tokens"), "{\"access\":1}");

  runUntilDone(storage.write(kScope, "vesk.device_id", SecretBuffer(std::string_view("device-2"))));
  EXPECT_EQ(readText(storage, "vesk.device_id"), "device-2");

  runUntilDone(storage.remove(kScope, "vesk.device_id"));
  EXPECT_EQ(readText(storage, "vesk.device_id"), std::nullopt);
  EXPECT_EQ(readText(storage, "vesk.tokens"), "{\"access\":1}");
  runUntilDone(storage.remove(kScope, "vesk.device_id")); // deleting what is gone is fine

  // Another data directory on the same desktop session has entries of its own.
  EXPECT_EQ(readText(storage, "vesk.tokens", "/tmp/other"), std::nullopt);
  // Same key, different value: if the two scopes shared an entry, the next read would give "x".
  runUntilDone(storage.write("/tmp/other", "vesk.tokens", SecretBuffer(std::string_view("x"))));
  EXPECT_EQ(readText(storage, "vesk.tokens"), "{\"access\":1}");
  runUntilDone(storage.remove("/tmp/other", "vesk.tokens"));
  EXPECT_EQ(readText(storage, "vesk.tokens"), "{\"access\":1}");
}

TEST(SecureStoragePluginTest, FailuresAreReportedWithoutTheSecret) {
  testing::PrivateSessionBus busWithoutSecretService;
  PlatformRegistry registry;
  SecureStorage& storage = registerSecureStorage(registry);
  const std::string secret = "quick-unlock-key-material";

  // Holds a callable, not a task, so the operation starts inside the try block. The closures stay
  // in the array while their coroutines run, which keeps the captured references usable.
  struct Attempt {
    const char* what;
    std::function<Task<void>()> call;
  };
  const Attempt attempts[] = {
      {"read", [&]() -> Task<void> { co_await storage.read(kScope, "vesk.quick_unlock_key"); }},
      {"write",
       [&]() -> Task<void> {
         co_await storage.write(kScope, "vesk.quick_unlock_key", SecretBuffer(std::string_view(secret)));
       }},
      {"delete", [&]() -> Task<void> { co_await storage.remove(kScope, "vesk.quick_unlock_key"); }},
  };
  for (const Attempt& attempt : attempts) {
    try {
      runUntilDone(attempt.call());
      ADD_FAILURE() << attempt.what << " succeeded without a secret service";
    } catch (const SecureStorageError& error) {
      EXPECT_FALSE(std::string(error.what()).empty()) << attempt.what;
      // Of the three attempts the write is the one given the secret, so it is where a message
      // could quote it.
      EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << attempt.what;
    }
  }
}

TEST(SecureStoragePluginTest, NoSessionBusAtAllIsAFailureToo) {
  // Set before the plugin is registered, and left set for the rest of the process.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vesk-bus", 1);
  PlatformRegistry registry;
  SecureStorage& storage = registerSecureStorage(registry);
  EXPECT_THROW(runUntilDone(storage.read(kScope, "vesk.tokens")), SecureStorageError);
}

} // namespace
} // namespace vesk
