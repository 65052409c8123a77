#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/in_app_agent.h"
#include "app/core/ssh/ssh_key.h"
#include "app/core/ssh/ssh_types.h"

#include <memory>
#include <vector>

namespace vesk {

// The keys of one connection's credentials.
struct ConnectionKeys {
  std::vector<SshKey> pairs; // to offer, in order: the certified key first, when there is one
  // Serves agent forwarding from these keys when this device runs no agent; null when not asked
  // for or when the key cannot sign outside the SSH library.
  std::shared_ptr<const InAppAgent> inAppAgent;
};

// Reads the private key of credentials once, on a worker thread (a key protected with many
// rounds takes a second or more to open), and makes from it everything the connection needs.
// Raises SshFailure with the sentence for a key that needs its passphrase, cannot be read, or
// does not match its certificate.
Task<ConnectionKeys> readConnectionKeys(SshCredentials credentials, bool withInAppAgent);

} // namespace vesk
