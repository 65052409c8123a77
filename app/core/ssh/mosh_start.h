#pragma once

#include "app/core/async/task.h"
#include "app/core/secret_text.h"
#include "app/core/ssh/ssh_connection.h"
#include "app/core/terminal/pty_channel.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// Where a started mosh-server waits, and the session key it printed (22 characters of base64).
struct MoshServerInfo {
  int port = 0;
  SecretText key;
};

// The first "MOSH CONNECT <port> <key>" anywhere in mosh-server's answer.
std::optional<MoshServerInfo> parseMoshConnect(const std::string& text);

// Starts mosh-server (serverPath trimmed, or "mosh-server") on the host over the connection and
// reads its answer within limit. Raises SshFailure with a sentence when it does not start.
Task<MoshServerInfo> startMoshServer(SshConnection& connection, std::string serverPath,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20));

// The address mosh-client is to use for hostname: a numeric address as it is, else the first
// IPv4 address it has (the first address of any kind without one). Raises SshFailure when the
// name cannot be looked up.
Task<std::string> resolveForMosh(std::string hostname);

// mosh-client on a pseudo-terminal of columns x rows, towards address and the server's port.
// The key goes in its environment, never on a command line.
std::unique_ptr<PtyChannel> startMoshClient(const std::string& address,
                                            const std::string& clientPath, int columns, int rows,
                                            const MoshServerInfo& server);

} // namespace vesk
