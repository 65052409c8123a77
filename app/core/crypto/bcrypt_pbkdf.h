#pragma once

#include <cstdint>
#include <span>

namespace vesk {

// OpenSSH's bcrypt_pbkdf: fills key from password and salt with the given number of rounds, as
// ssh-keygen does for passphrase-protected private keys.
void bcryptPbkdf(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                 unsigned rounds, std::span<std::uint8_t> key);

} // namespace vesk
