#include "app/core/ssh/credential_resolution.h"

#include "app/core/failure.h"

namespace vesk {
namespace {

std::optional<SecretText> present(const SecretText& text) {
  return text.empty() ? std::nullopt : std::optional<SecretText>(text);
}

std::optional<std::string> present(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

SshConnectRequest connectRequestFor(const HostPayload& host, const VaultState& vault,
                                    KnownHosts knownHosts) {
  return SshConnectRequest{.host = host.hostname,
                           .port = host.port,
                           .credentials = resolveCredentials(host, vault),
                           .jump = resolveJump(host, vault),
                           .options = transportOptionsFor(host),
                           .knownHosts = std::move(knownHosts)};
}

SshCredentials resolveCredentials(const HostPayload& host, const VaultState& vault) {
  SshCredentials credentials{.username = host.username};
  const bool inlined = host.credentialSource == CredentialSource::inlined;
  switch (host.authMethod) {
  case SshAuthMethod::agent: credentials.useAgent = true; break;
  case SshAuthMethod::password:
    if (inlined) {
      if (host.inlinePassword.empty()) throw SshFailure("This host has no password saved for it.");
      credentials.password = host.inlinePassword;
    } else {
      if (!host.credentialId) {
        throw SshFailure("This host is set to use a saved credential, and none is chosen.");
      }
      const auto* saved = liveItemOf<CredentialPayload>(vault, *host.credentialId);
      if (!saved) throw SshFailure("The credential this host uses is no longer in the vault.");
      credentials.password = saved->password;
    }
    break;
  case SshAuthMethod::publicKey:
    if (inlined) {
      if (host.inlinePrivateKey.blank()) throw SshFailure("This host has no key saved for it.");
      credentials.privateKey = host.inlinePrivateKey;
      credentials.passphrase = present(host.inlinePassphrase);
      credentials.certificate = present(host.inlineCertificate);
    } else {
      if (!host.keyId) {
        throw SshFailure("This host is set to use a saved key, and none is chosen.");
      }
      const auto* saved = liveItemOf<SshKeyPayload>(vault, *host.keyId);
      if (!saved) throw SshFailure("The key this host uses is no longer in the vault.");
      if (saved->privateKey.blank()) {
        throw SshFailure("This key could not be read. Check that the whole file was pasted.");
      }
      credentials.privateKey = saved->privateKey;
      credentials.passphrase = present(saved->passphrase);
      credentials.certificate = present(saved->certificate);
    }
    break;
  }
  return credentials;
}

std::optional<SshJump> resolveJump(const HostPayload& host, const VaultState& vault) {
  if (!host.jumpHostId) return std::nullopt;
  const auto* jump = liveItemOf<HostPayload>(vault, *host.jumpHostId);
  if (!jump) throw SshFailure("The jump host for this connection is no longer in the vault.");
  return SshJump{.host = jump->hostname,
                 .port = jump->port,
                 .credentials = resolveCredentials(*jump, vault),
                 .options = transportOptionsFor(*jump)};
}

SshTransportOptions transportOptionsFor(const HostPayload& host) {
  return SshTransportOptions{.keepAliveSeconds = host.keepAliveSeconds,
                             .proxy = host.proxy,
                             .forwardAgent = host.forwardAgent};
}

} // namespace vesk
