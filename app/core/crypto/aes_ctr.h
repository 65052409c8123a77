#pragma once

#include <cstdint>
#include <span>

namespace vesk {

// AES-256 in counter mode over bytes, in place (the same call encrypts and decrypts), as
// OpenSSH protects private keys. False when the cipher failed.
bool aes256Ctr(std::span<std::uint8_t> bytes, std::span<const std::uint8_t> key,
               std::span<const std::uint8_t> counter);

} // namespace vesk
