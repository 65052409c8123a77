#pragma once

#include "app/core/crypto/evp_key.h"
#include "app/core/secret_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk {

// Signs arbitrary bytes with a private key the way SSH signatures are made (libssh 0.10 signs
// only inside its own protocol steps): Ed25519, ECDSA on the NIST curves, or RSA.
class KeySigner {
public:
  // Raises std::runtime_error when the key cannot be read or is of another kind.
  KeySigner(const SecretText& privateKey, const std::optional<SecretText>& passphrase);

  // An SSH signature blob (the algorithm's name and the signature) over data. flags choose the
  // hash of an RSA signature as agent requests do: 4 for SHA-512, 2 for SHA-256, else SHA-1.
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> data, std::uint32_t flags) const;

private:
  EvpKey m_key;
  std::string m_algorithm;             // the signature's name ("ssh-rsa" for RSA: see flags)
  const EVP_MD* m_digest = nullptr;    // none for Ed25519, which hashes by itself
};

} // namespace vesk
