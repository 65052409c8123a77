#pragma once

#include "app/core/secret_text.h"
#include "app/core/ssh/ssh_key.h"
#include "app/core/wiped_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// "SHA256:" and the unpadded base64 of the SHA-256 of a public key blob, as OpenSSH shows it.
std::string fingerprintOfBlob(std::span<const std::uint8_t> blob);

// The fingerprint of a public key line ("type base64 [comment]"), or nothing when the line does
// not hold one.
std::optional<std::string> fingerprintOfPublicKey(std::string_view line);

// The public key line of a private key (OpenSSH or PEM form): its type, the base64 of its blob
// and, when given, the comment. Nothing when the key cannot be read with that passphrase.
std::optional<std::string> derivePublicKey(const SecretText& privateKey, const std::string& comment,
                                           const std::optional<SecretText>& passphrase);

// The public key blob of a key (the wire form a server sees).
std::vector<std::uint8_t> publicKeyBlob(ssh_key key);

// The key pair in privateKey; raises SshFailure with the sentence for a key that needs its
// passphrase or cannot be read.
SshKey readKeyPair(const SecretText& privateKey, const std::optional<SecretText>& passphrase);

// The contents of an OpenSSH private key text after its magic ("openssh-key-v1"): cipher, KDF,
// keys; nothing when the text is not one.
std::optional<WipedBytes> openSshKeyBytes(std::string_view text);

// Whether the contents of an OpenSSH private key (after its magic) describe a key that can be
// opened: a private section of whole cipher blocks and, for a passphrase, a salt and a bcrypt
// rounds count as real keys have (a count from a crafted file could hold a thread for days).
bool isSoundOpenSshKey(std::span<const std::uint8_t> contents);

// Whether private key text is protected by a passphrase (OpenSSH or PEM form).
bool isEncryptedKey(std::string_view privateKey);

} // namespace vesk
