#pragma once

#include "app/core/async/task.h"
#include "app/core/async/in_order.h"
#include "app/core/failure.h"
#include "app/core/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// No SSH agent can be reached on this device.
class AgentUnavailable : public AgentFailure {
public:
  using AgentFailure::AgentFailure;
};

// Connects to an agent's Unix socket at path without waiting: a non-blocking socket, or an
// invalid descriptor when the agent cannot take a connection right now (nothing there, or its
// queue of connections is full: a blocking connect would wait for it as long as it takes).
UniqueFd connectToAgentSocket(const std::string& path);

// One key the agent holds.
struct AgentIdentity {
  std::vector<std::uint8_t> blob; // the public key blob as the agent sent it
  std::string comment;
  std::string type() const;        // the blob's first string
  std::string fingerprint() const; // "SHA256:..."
};

// A client of the SSH agent on this device (the OpenSSH agent protocol over SSH_AUTH_SOCK).
// Requests go out and are answered strictly one at a time, in call order, each within a limit
// (an agent waiting on something else must not hold a connect for ever). After any failure
// of the connection, or a reply that came too late, the client stays closed.
class SshAgentClient {
public:
  // Whether this platform can talk to an SSH agent at all: over a Unix socket it always can
  // (whether one runs is connect()'s question).
  static constexpr bool isSupported() { return true; }

  // Raises AgentUnavailable when SSH_AUTH_SOCK is unset or nothing answers on it within limit.
  static Task<std::unique_ptr<SshAgentClient>> connect(
      std::chrono::milliseconds limit = std::chrono::seconds(5));

  SshAgentClient(UniqueFd socket, std::string path,
                 std::chrono::milliseconds replyLimit = std::chrono::seconds(5))
      : m_socket(std::move(socket)), m_path(std::move(path)), m_replyLimit(replyLimit) {}

  // The agent's socket path (SSH_AUTH_SOCK when it was opened).
  const std::string& path() const { return m_path; }

  // The reply to one message (both without their length prefix).
  Task<std::string> request(std::string message);
  Task<std::vector<AgentIdentity>> identities();
  // A signature blob over data by the key with that public blob; flags as the protocol says
  // (4: RSA with SHA-512).
  Task<std::vector<std::uint8_t>> sign(std::vector<std::uint8_t> keyBlob,
                                       std::vector<std::uint8_t> data, std::uint32_t flags);
  void close();
  bool closed() const { return !m_socket; }

private:
  Task<std::string> exchange(const std::string& message);

  UniqueFd m_socket;
  std::string m_path;
  std::chrono::milliseconds m_replyLimit;
  InOrder m_turns; // requests are served one at a time, in the order they were made
};

} // namespace vesk
