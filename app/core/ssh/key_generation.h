#pragma once

#include "app/core/async/task.h"
#include "app/core/secret_text.h"

#include <string>

namespace vesk {

enum class SshKeyAlgorithm { ed25519, rsa3072, rsa4096, ecdsaP256, ecdsaP384 };

struct GeneratedKey {
  SecretText privateKey;   // OpenSSH private key format ("-----BEGIN OPENSSH PRIVATE KEY-----")
  std::string publicKey;   // the authorized_keys line
  std::string keyType;     // e.g. "ssh-ed25519"
  std::string fingerprint; // "SHA256:..." as OpenSSH shows it
};

// A new key pair in OpenSSH's private key format, protected with a non-empty passphrase
// (bcrypt_pbkdf, 16 rounds, aes256-ctr) as ssh-keygen does. The work runs on a worker thread;
// random values come from the operating system's secure generator.
Task<GeneratedKey> generateSshKey(SshKeyAlgorithm algorithm, std::string comment,
                                  SecretText passphrase);

} // namespace vesk
