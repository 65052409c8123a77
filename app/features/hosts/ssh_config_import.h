#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_config.h"
#include "app/core/vault/vault_repository.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The largest key file read: anything bigger is not a key.
inline constexpr std::size_t kMostKeyFile = 1024 * 1024;

// The vault's hosts as hostInVault looks them up.
class VaultHostIndex {
public:
  explicit VaultHostIndex(const std::vector<VaultItem>& vaultHosts);
  // Whether the vault already has this host: the same hostname (in any case), port (22 when
  // the configuration sets none) and user name (the local user when it sets none).
  bool has(const SshConfigHost& host, const std::string& localUser) const;

private:
  std::set<std::string> m_keys;
};

struct SshConfigImportCount {
  std::size_t hosts = 0;
  std::size_t keys = 0; // the distinct keys the hosts sign in with, new or already in the vault
};

// Stores each chosen host (in the order given) as a new SSH host, with its identity files
// read into vault keys when importKeys is set (a key the vault already has is used, not stored
// twice), and points a host's jump host at another host of the same import. label names the
// configuration in each host's notes. A failure ends it, leaving what was stored so far.
Task<SshConfigImportCount> importSshConfigHosts(VaultRepository& vault,
                                                std::vector<SshConfigHost> chosen, bool importKeys,
                                                std::string label, std::string localUser);

// "Imported 2 hosts and 1 key."
std::string importedMessage(const SshConfigImportCount& count);

} // namespace vesk
