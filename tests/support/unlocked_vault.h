#pragma once

#include "app/core/vault/vault_repository.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"

namespace vesk::testing {

// A device of a fresh account on a real vesk-sync, its vault unlocked, in a folder of its own.
class UnlockedVault {
public:
  UnlockedVault();

  VaultRepository& vault() { return m_vault; }
  SyncServer& server() { return m_server; }

private:
  SyncServer m_server;
  TempDir m_folder;
  VaultRepository m_vault;
};

} // namespace vesk::testing
