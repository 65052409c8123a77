#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_agent_client.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk {

// One of the agent's keys as a key pair that signs through the agent. The client must outlive
// it.
class AgentKeyPair {
public:
  AgentKeyPair(SshAgentClient& client, AgentIdentity identity)
      : m_client(&client), m_identity(std::move(identity)) {}

  const AgentIdentity& identity() const { return m_identity; }
  bool isRsa() const;
  // The signature type it presents: RSA keys sign with SHA-512 ("rsa-sha2-512", or
  // "rsa-sha2-512-cert-v01@openssh.com" for an RSA certificate); others their own type.
  std::string type() const;
  const std::vector<std::uint8_t>& toPublicKey() const { return m_identity.blob; }
  // Always raises: the agent answers later ("An agent key signs asynchronously.").
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> data) const;
  // The agent's signature over data; for RSA keys checked to be SHA-2.
  Task<std::vector<std::uint8_t>> signAsync(std::vector<std::uint8_t> data) const;
  // "AgentKeyPair(type fingerprint)".
  std::string text() const;

private:
  SshAgentClient* m_client;
  AgentIdentity m_identity;
};

// One key pair per key the agent holds, in the agent's order.
Task<std::vector<AgentKeyPair>> agentKeyPairs(SshAgentClient& client);

// The SHA-2 signature type an RSA key of identityType is asked for with these agent sign flags
// (4: SHA-512, 2: SHA-256); nothing for other keys or when SHA-1 is asked for.
std::optional<std::string> rsaSignatureType(std::string_view identityType, std::uint32_t flags);

// Raises "The SSH agent is too old to sign with SHA-2. Update it." when signature (a signature
// blob from the agent) is not of the SHA-2 kind that was asked for.
void checkSha2Signature(const std::string& asked, std::span<const std::uint8_t> signature);

} // namespace vesk
