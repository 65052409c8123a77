#pragma once

#include "app/core/ssh/ssh_service.h"
#include "app/core/ssh/ssh_types.h"
#include "app/core/vault/vault_state.h"

#include <optional>

namespace vesk {

// Turns a saved host into what SshService::connect needs, from the vault's current items,
// before anything touches the network. Each raises SshFailure with a sentence that says what to
// fix in the host.
SshCredentials resolveCredentials(const HostPayload& host, const VaultState& vault);
// The host's jump host (its own jump host is not followed), or nothing.
std::optional<SshJump> resolveJump(const HostPayload& host, const VaultState& vault);
SshTransportOptions transportOptionsFor(const HostPayload& host);
// A connect to the host with all of the above and the pinned keys; who answers the host-key and
// sign-in questions is the caller's to add.
SshConnectRequest connectRequestFor(const HostPayload& host, const VaultState& vault,
                                    KnownHosts knownHosts);

} // namespace vesk
