#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/channel_relay.h"
#include "app/core/ssh/ssh_connection.h"
#include "app/core/ssh/ssh_sign_in.h"
#include "app/core/ssh/ssh_types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

// What one connect needs: the target as written in the host, how to sign in and travel, the
// pinned host keys, and who to ask about keys and questions.
struct SshConnectRequest {
  std::string host;
  int port = 22;
  SshCredentials credentials;
  std::optional<SshJump> jump;
  SshTransportOptions options;
  KnownHosts knownHosts;
  AskHostKey askHostKey;
  PinHostKey pinHostKey;
  Prompter prompter; // may be empty: questions then go unanswered
};

struct SshLimits {
  std::chrono::milliseconds connect{20000}; // the TCP connection
  std::chrono::milliseconds signIn{20000};  // handshake, host key and sign-in, questions included
  std::chrono::milliseconds proxyHandshake{20000};
};

// Turns a host into a signed-in SSH connection. Every failure on the way is an SshFailure with
// a sentence for the person (other errors pass through as they are).
class SshService {
public:
  explicit SshService(std::function<std::int64_t()> now, SshLimits limits = {});

  Task<std::unique_ptr<SshConnection>> connect(SshConnectRequest request);

private:
  // A socket to host:port, through proxy when it is set.
  Task<UniqueFd> dial(std::string host, int port, HostProxy proxy);
  // The target's socket through the jump host: a local socket relayed over a forwarding channel.
  Task<UniqueFd> tunnelThrough(std::shared_ptr<SshSession> jump, std::string host, int port,
                               std::unique_ptr<ChannelRelay>& relay);

  std::function<std::int64_t()> m_now;
  SshLimits m_limits;
};

} // namespace vesk
