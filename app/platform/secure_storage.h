#pragma once

#include "app/core/async/task.h"
#include "app/core/secret_buffer.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk {

// The secret store could not be used (no secret service, a locked keyring, refused access).
// The text describes the cause and never holds a secret.
class SecureStorageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The desktop's secret store: short texts by key within a scope (one data directory of the app,
// so that two of them on one desktop session never see each other's entries). Every call may
// raise SecureStorageError.
class SecureStorage {
public:
  virtual ~SecureStorage() = default;
  virtual Task<std::optional<SecretBuffer>> read(std::string scope, std::string key) = 0;
  virtual Task<void> write(std::string scope, std::string key, SecretBuffer value) = 0;
  virtual Task<void> remove(std::string scope, std::string key) = 0;
};

} // namespace vesk
