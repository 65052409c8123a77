#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/vault/vault_repository.h"
#include "app/features/sessions/session_attempt.h"
#include "app/platform/platform_registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// Connects sessions to the vault's hosts: SSH terminals and files sessions through the SSH
// service (credentials and jump host from the vault, host keys pinned in it), Telnet, serial and
// Mosh terminals; notes when each host was last connected to.
class VaultHostConnector final : public HostConnector {
public:
  // platform: its serial port library, when it has one, opens serial hosts.
  VaultHostConnector(VaultRepository& vault, SshService& ssh, PlatformRegistry& platform,
                     std::function<std::int64_t()> now);

  std::optional<VaultItem> host(const std::string& id) const override;
  Task<void> connect(SessionAttempt attempt) override;

private:
  Task<void> connectHost(SessionAttempt& attempt, VaultItem item);
  Task<std::unique_ptr<SshConnection>> dialSsh(SessionAttempt& attempt, const HostPayload& host);
  Task<void> connectMosh(SessionAttempt& attempt, const HostPayload& host,
                         const std::string& hostId);
  // Finds what the host runs over the session's connection, unless that is known and recent.
  // The attempt keeps the connection alive (a session's) or the caller does (Mosh's).
  Task<void> identify(SessionAttempt attempt, SshConnection& connection, std::string hostId,
                      HostPayload host);
  Task<void> startShell(SessionAttempt& attempt, SshConnection& connection,
                        const HostPayload& host);
  // A trusted host key, stored in place of any earlier pin for the same host and port.
  Task<void> pin(KnownHostPayload key);
  Task<void> noteConnected(std::string hostId);
  Task<void> storeLastConnected(std::string hostId);

  VaultRepository& m_vault;
  SshService& m_ssh;
  PlatformRegistry& m_platform;
  std::function<std::int64_t()> m_now;
  TaskScope m_identifying; // while sessions go on
};

} // namespace vesk
