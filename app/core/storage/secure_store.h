#pragma once

#include "app/core/async/in_order.h"
#include "app/core/async/task.h"
#include "app/core/secret_buffer.h"
#include "app/platform/secure_storage.h"

#include <optional>
#include <string>

namespace vesk {

// The app's three short secrets in the desktop's secret store. An unavailable store is not an
// error: reads give nothing, writes give false, a diagnostic goes to the debug log (never the
// value), and keychainAvailable() turns false until a read or write succeeds again. Calls run
// one at a time in the order they were made: a removal never overtakes a write started before.
class SecureStore {
public:
  static constexpr char kTokensKey[] = "vesk.tokens";
  static constexpr char kQuickUnlockKey[] = "vesk.quick_unlock_key";
  static constexpr char kDeviceIdKey[] = "vesk.device_id";

  // storage may be null (no plug-in): every call then behaves as an unavailable store. scope
  // keeps this store's entries apart from those of another data directory (its path).
  SecureStore(SecureStorage* storage, std::string scope);

  Task<std::optional<SecretBuffer>> readTokens() { return read(kTokensKey); }
  Task<bool> writeTokens(SecretBuffer tokens) { return write(kTokensKey, std::move(tokens)); }
  Task<void> clearTokens() { return remove(kTokensKey); }

  Task<std::optional<SecretBuffer>> readQuickUnlockKey() { return read(kQuickUnlockKey); }
  Task<bool> writeQuickUnlockKey(SecretBuffer key) { return write(kQuickUnlockKey, std::move(key)); }
  Task<void> clearQuickUnlockKey() { return remove(kQuickUnlockKey); }

  Task<std::optional<SecretBuffer>> readDeviceId() { return read(kDeviceIdKey); }
  Task<bool> writeDeviceId(SecretBuffer id) { return write(kDeviceIdKey, std::move(id)); }

  // The tokens, then the quick-unlock key; the device id stays.
  Task<void> clearAll();

  bool keychainAvailable() const { return m_keychainAvailable; }

private:
  Task<std::optional<SecretBuffer>> read(std::string key);
  Task<bool> write(std::string key, SecretBuffer value);
  Task<void> remove(std::string key);

  SecureStorage* m_storage;
  std::string m_scope;
  InOrder m_turns;
  bool m_keychainAvailable = true;
};

} // namespace vesk
