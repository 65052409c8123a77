#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/known_hosts_file.h"
#include "app/core/vault/vault_repository.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/widget.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// A host name and port a hashed known_hosts name may stand for.
using HostAddress = std::pair<std::string, int>;

// The addresses of the vault's SSH and Mosh hosts, each once.
std::vector<HostAddress> addressesOf(const std::vector<VaultItem>& hosts);

// The keys to pin from a known_hosts file: names become the address among addresses they stand
// for, written as the vault writes it (a hashed name that stands for none is left out), then
// one entry per address in order of first appearance,
// by key type: Ed25519, then RSA, then ECDSA P-521, P-384 and P-256; an entry of another type
// stays only when it came first for its address.
std::vector<KnownHostEntry> knownHostsToPin(const std::vector<KnownHostEntry>& entries,
                                            const std::vector<HostAddress>& addresses);

struct KnownHostsImportCount {
  std::size_t pinned = 0;
  std::size_t different = 0; // the vault pins another key for the address, and keeps it
};

// Pins each entry whose address the vault does not pin yet, first seen at now (ms).
Task<KnownHostsImportCount> pinKnownHosts(VaultRepository& vault,
                                          std::vector<KnownHostEntry> entries, std::int64_t now);

// "Pinned 2 hosts. 1 already pinned with a different key was left as it was.", or "Every host
// in that file is already pinned.".
std::string knownHostsImportMessage(const KnownHostsImportCount& count);

// Imports ~/.ssh/known_hosts, or a file the person chooses when there is none, and says in a
// notice what was pinned.
Task<void> importKnownHosts(Gtk::Widget& context, VaultRepository& vault,
                            PlatformRegistry& platform, std::int64_t now);

} // namespace vesk
