/*
 * Puts requests to the platform store in a queue and turns SecureStorageError into plain results.
 * read, write and remove each take a turn from m_turns, hold it across the storage call and catch
 * the error themselves; read and write also record the outcome in m_keychainAvailable.
 */
#include "app/core/storage/secure_store.h"

#include <glib.h>

namespace vesk {
namespace {

constexpr char kNoPlugin[] = "no secure storage is registered";

} // namespace

SecureStore::SecureStore(SecureStorage* storage, std::string scope)
    : m_storage(storage), m_scope(std::move(scope)) {}

Task<std::optional<SecretBuffer>> SecureStore::read(std::string key) {
  const InOrder::Turn turn = co_await m_turns.next();
  try {
    if (!m_storage) throw SecureStorageError(kNoPlugin);
    std::optional<SecretBuffer> value = co_await m_storage->read(m_scope, std::move(key));
    // Set even when value is empty: a missing entry still means the store answered.
    m_keychainAvailable = true;
    co_return value;
  } catch (const SecureStorageError& error) {
    g_debug("Secure storage unavailable on read: %s", error.what());
  }
  // Reached only after a SecureStorageError; another exception leaves the coroutine with the flag
  // unchanged.
  m_keychainAvailable = false;
  co_return std::nullopt;
}

Task<bool> SecureStore::write(std::string key, SecretBuffer value) {
  const InOrder::Turn turn = co_await m_turns.next();
  try {
    if (!m_storage) throw SecureStorageError(kNoPlugin);
    co_await m_storage->write(m_scope, std::move(key), std::move(value));
    m_keychainAvailable = true;
    co_return true;
  } catch (const SecureStorageError& error) {
    g_debug("Secure storage unavailable on write: %s", error.what());
  }
  m_keychainAvailable = false;
  co_return false;
}

Task<void> SecureStore::remove(std::string key) {
  const InOrder::Turn turn = co_await m_turns.next();
  try {
    if (!m_storage) throw SecureStorageError(kNoPlugin);
    // Unlike read and write, neither outcome here changes m_keychainAvailable.
    co_await m_storage->remove(m_scope, std::move(key));
  } catch (const SecureStorageError& error) {
    g_debug("Secure storage unavailable on delete: %s", error.what());
  }
}

Task<void> SecureStore::clearAll() {
  // Each removal takes its own turn, and a SecureStorageError in the first does not prevent the
  // second.
  co_await clearTokens();
  co_await clearQuickUnlockKey();
}

} // namespace vesk
