/*
 * Presents agent keys as key pairs and insists on SHA-2 for RSA. agentKeyPairs() wraps each
 * identity the agent lists; signAsync() asks for SHA-512, then checkSha2Signature() compares the
 * name in the returned blob with the type asked for. rsaSignatureType() supplies that name and
 * gives nothing for other key types.
 */
#include "app/core/ssh/agent_key_pair.h"

#include "app/core/ssh/ssh_wire_reader.h"

namespace vesk {

namespace {

constexpr std::uint32_t kRsaSha256 = 2;
constexpr std::uint32_t kRsaSha512 = 4;
constexpr std::string_view kCertificateSuffix = "-cert-v01@openssh.com";

bool isRsaType(std::string_view type) {
  return type == "ssh-rsa" || type == "ssh-rsa-cert-v01@openssh.com";
}

} // namespace

bool AgentKeyPair::isRsa() const { return isRsaType(m_identity.type()); }

std::string AgentKeyPair::type() const {
  const std::string own = m_identity.type();
  return rsaSignatureType(own, kRsaSha512).value_or(own);
}

std::vector<std::uint8_t> AgentKeyPair::sign(std::span<const std::uint8_t>) const {
  throw AgentFailure("An agent key signs asynchronously.");
}

// The coroutine reads this pair again after the agent answers, so the pair must outlive the task.
// Other key types send no flags and skip the check.
Task<std::vector<std::uint8_t>> AgentKeyPair::signAsync(std::vector<std::uint8_t> data) const {
  const std::uint32_t flags = isRsa() ? kRsaSha512 : 0;
  std::vector<std::uint8_t> signature = co_await m_client->sign(m_identity.blob, std::move(data), flags);
  if (isRsa()) checkSha2Signature(type(), signature);
  co_return signature;
}

std::string AgentKeyPair::text() const {
  return "AgentKeyPair(" + type() + " " + m_identity.fingerprint() + ")";
}

Task<std::vector<AgentKeyPair>> agentKeyPairs(SshAgentClient& client) {
  std::vector<AgentIdentity> identities = co_await client.identities();
  std::vector<AgentKeyPair> pairs;
  for (AgentIdentity& identity : identities) pairs.emplace_back(client, std::move(identity));
  co_return pairs;
}

std::optional<std::string> rsaSignatureType(std::string_view identityType, std::uint32_t flags) {
  if (!isRsaType(identityType)) return std::nullopt;
  std::string type;
  // SHA-512 wins when both flags are set, so 6 gives "rsa-sha2-512".
  if (flags & kRsaSha512) {
    type = "rsa-sha2-512";
  } else if (flags & kRsaSha256) {
    type = "rsa-sha2-256";
  } else {
    return std::nullopt;
  }
  // A certificate keeps its suffix, so its type still differs from a plain key's.
  if (identityType.ends_with(kCertificateSuffix)) type += kCertificateSuffix;
  return type;
}

void checkSha2Signature(const std::string& asked, std::span<const std::uint8_t> signature) {
  SshWireReader reader(signature);
  // The blob starts with its algorithm name; an unreadable one becomes empty text, which differs
  // from the SHA-2 names and so raises.
  const std::string name(reader.text().value_or(""));
  // A certificate's key signs under the plain algorithm's name.
  std::string_view expected = asked;
  if (expected.ends_with(kCertificateSuffix)) expected.remove_suffix(kCertificateSuffix.size());
  if (name != expected) {
    throw AgentFailure("The SSH agent is too old to sign with SHA-2. Update it.",
                       "asked for " + asked + ", got " + name);
  }
}

} // namespace vesk
