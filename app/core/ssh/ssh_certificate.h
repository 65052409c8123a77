#pragma once

#include "app/core/secret_text.h"
#include "app/core/ssh/ssh_key.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What an OpenSSH certificate line ("...-cert-v01@openssh.com base64 [comment]") says.
struct SshCertificateInfo {
  std::string type;                    // e.g. "ssh-ed25519-cert-v01@openssh.com"
  std::string keyId;
  std::vector<std::string> principals; // empty: any user
  std::optional<std::chrono::sys_seconds> validBefore; // none: never expires
  std::string signedBy;                // the authority key's "SHA256:" fingerprint
  std::vector<std::uint8_t> blob;      // the whole certificate
  std::vector<std::uint8_t> publicKey; // the certified key's plain public key blob

  std::string keyType() const; // type without "-cert-v01@openssh.com"
  bool isExpired(std::chrono::system_clock::time_point now) const;
};

// Reads a user certificate; raises FormatFailure with a sentence for the person otherwise.
SshCertificateInfo parseCertificate(std::string_view line);

// The key pair in privateKey carrying the certificate line, so that signing in presents the
// certificate. Raises FormatFailure when the line is not a user certificate or was issued for
// another key, SshFailure when the key itself cannot be read.
SshKey withCertificate(const SecretText& privateKey, const std::optional<SecretText>& passphrase,
                       std::string_view line);

} // namespace vesk
