#pragma once

#include "app/core/crypto/evp_key.h"
#include "app/core/secret_text.h"

#include <optional>

namespace vesk {

// Reads private key text (OpenSSH's own form, unencrypted or protected with bcrypt and
// aes256-ctr as ssh-keygen writes it, or PEM) into an OpenSSL key: Ed25519, ECDSA or RSA.
// Raises std::runtime_error when the key cannot be read with that passphrase.
EvpKey readPrivateKey(const SecretText& text, const std::optional<SecretText>& passphrase);

} // namespace vesk
