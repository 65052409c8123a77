#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/state/observable.h"
#include "app/core/vault/vault_repository.h"
#include "app/models/host_os.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace vesk {

// Stores what was found on a host (and when), unless the host has exactly that already.
Task<void> storeDetectedOs(VaultRepository& vault, std::string hostId, HostOs os, std::int64_t now);

// Finds out what saved SSH and Mosh hosts run, over a connection of its own that asks nobody
// anything: only hosts whose key is pinned and whose sign-in needs no person are reached. Its
// state is the hosts being probed now.
class HostProbe {
public:
  HostProbe(VaultRepository& vault, SshService& ssh, std::function<std::int64_t()> now);

  const Observable<std::set<std::string>>& probing() const { return m_probing; }

  // The host's OS: the one stored (unless force), else found and stored. None when the host is
  // being probed already, cannot be reached this way, or nothing was recognised.
  Task<std::optional<HostOs>> probe(std::string hostId, bool force = false);
  // Probes, one after another, every SSH or Mosh host without an OS whose key is pinned; each
  // host at most once while the app runs.
  Task<void> probeUnidentified();

private:
  Task<std::optional<HostOs>> reach(std::string hostId, HostPayload host);

  VaultRepository& m_vault;
  SshService& m_ssh;
  std::function<std::int64_t()> m_now;
  Observable<std::set<std::string>> m_probing{{}};
  std::set<std::string> m_tried;
};

} // namespace vesk
