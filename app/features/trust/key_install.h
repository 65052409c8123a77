#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/vault/vault_repository.h"

#include <string>

namespace vesk {

// The shell command that adds a public key line to ~/.ssh/authorized_keys unless an identical
// line is there, creating the folder and file with owner-only modes when they are missing and
// giving both those modes, and adding a line end first when the file's last line lacks one.
// Only the first line of publicKeyLine counts, and single quotes are left out of it, so it stays
// one quoted word.
std::string authorizedKeysCommand(const std::string& publicKeyLine);

// Adds the key's public half to ~/.ssh/authorized_keys on the saved host, signing in the way
// the host already does (only with a host key already pinned; nobody is asked anything). With
// useKey, the host then signs in with this key from the vault. Failures carry the sentence to
// show.
Task<void> installKeyOnHost(SshService& ssh, VaultRepository& vault, std::string hostId,
                            std::string keyId, bool useKey);

} // namespace vesk
