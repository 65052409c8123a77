#include "tests/support/unlocked_vault.h"

#include "tests/support/run_loop.h"

#include <chrono>

namespace vesk::testing {
namespace {

std::int64_t realNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace

UnlockedVault::UnlockedVault()
    : m_vault(VaultRepository::Environment{.dataDirectory = m_folder.path(),
                                           .defaultServerUrl = m_server.url(),
                                           .now = realNow,
                                           .deviceName = "this"}) {
  runUntilDone(m_vault.bootstrap());
  runUntilDone(m_vault.registerAccount("device@example.com", SecretText("a master password"), ""));
}

} // namespace vesk::testing
