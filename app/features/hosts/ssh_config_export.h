#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_config.h"
#include "app/core/vault/vault_repository.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/widget.h>

#include <vector>

namespace vesk {

// The vault's SSH and Mosh hosts as configuration hosts. Each alias is the host's name with
// every run of characters other than letters, digits, ".", "_" and "-" made one "-" (so it is
// never a pattern, a jump chain or a name OpenSSH refuses), else its hostname so made; made
// unique ignoring case with "-2", "-3", ...; a jump host is named by its alias when it is
// exported too. Keys are never written.
std::vector<SshConfigHost> exportedHosts(const std::vector<VaultItem>& hosts);

// Exports the vault's SSH hosts as an OpenSSH configuration file the person saves where they
// choose, and says in a notice how to use it.
Task<void> exportSshConfigFile(Gtk::Widget& context, VaultRepository& vault,
                               PlatformRegistry& platform);

} // namespace vesk
