/*
 * Keeps secrets in the desktop's secret service by wrapping libsecret's asynchronous password
 * calls in coroutines. A call passes the shared schema plus scope and key to libsecret, suspends
 * in gioCall until the result arrives, then collects it with the matching finish function. An
 * error from that step goes through raiseIf and reaches the awaiting caller as an exception. The
 * class holds no state of its own, so the schema is what ties later reads to earlier writes.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include "app/build_info.h"
#include "app/core/async/gio_call.h"
#include "app/platform/platform_registry.h"
#include "app/platform/secure_storage.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

namespace vesk {
namespace {

// Entries are told apart by their "scope" and "key" attributes under the application's own
// schema.
const SecretSchema* schema() {
  // Built once and kept for the process's life, since libsecret gets a pointer to it. Changing the
  // name or the attributes would leave entries already stored unfindable.
  static const SecretSchema instance = [] {
    SecretSchema s{};
    s.name = build::kApplicationId;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    s.attributes[2] = {nullptr, SecretSchemaAttributeType(0)};
    return s;
  }();
  return &instance;
}

// Turns a libsecret error into SecureStorageError (its text names the cause, never a value).
void raiseIf(GError* error) {
  if (!error) return;
  const std::string text = error->message;
  g_error_free(error);
  throw SecureStorageError(text);
}

class LibsecretStorage : public SecureStorage {
public:
  // The strings are taken by value so that they live in the coroutine's frame: the c_str()
  // pointers stay valid while the call is suspended.
  Task<std::optional<SecretBuffer>> read(std::string scope, std::string key) override {
    ObjectPtr<GAsyncResult> result = co_await gioCall(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          secret_password_lookup(schema(), cancellable, done, data, "scope", scope.c_str(), "key",
                                 key.c_str(), nullptr);
        });
    GError* error = nullptr;
    gchar* value = secret_password_lookup_finish(result.get(), &error);
    raiseIf(error);
    // Null without an error means that no entry matches, which is an answer and not a failure.
    if (!value) co_return std::nullopt;
    SecretBuffer secret(std::string_view(value, std::strlen(value)));
    secret_password_free(value); // wipes before it frees
    co_return secret;
  }

  Task<void> write(std::string scope, std::string key, SecretBuffer value) override {
    // libsecret takes a NUL-terminated text; build it in wiped memory too.
    SecretBuffer terminated(value.size() + 1);
    // Copies the value's own bytes; the extra last byte has to be zero already from the buffer's
    // constructor. A 5-byte secret thus takes 6 bytes.
    std::memcpy(terminated.data(), value.data(), value.size());
    const std::string label = std::string(build::kProductName) + " " + key;
    ObjectPtr<GAsyncResult> result = co_await gioCall(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          // Storing under a scope and key already in the collection replaces that entry's secret.
          secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                reinterpret_cast<const gchar*>(terminated.data()), cancellable,
                                done, data, "scope", scope.c_str(), "key", key.c_str(), nullptr);
        });
    GError* error = nullptr;
    secret_password_store_finish(result.get(), &error);
    raiseIf(error);
  }

  Task<void> remove(std::string scope, std::string key) override {
    ObjectPtr<GAsyncResult> result = co_await gioCall(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          secret_password_clear(schema(), cancellable, done, data, "scope", scope.c_str(), "key",
                                key.c_str(), nullptr);
        });
    GError* error = nullptr;
    // The returned flag, false when nothing matched, is ignored: removing an absent entry
    // succeeds.
    secret_password_clear_finish(result.get(), &error);
    raiseIf(error);
  }
};

} // namespace
} // namespace vesk

void vesk_secure_storage_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(
      std::unique_ptr<vesk::SecureStorage>(std::make_unique<vesk::LibsecretStorage>()));
}
