#include "app/core/crypto/aes_ctr.h"

#include <openssl/evp.h>

namespace vesk {

bool aes256Ctr(std::span<std::uint8_t> bytes, std::span<const std::uint8_t> key,
               std::span<const std::uint8_t> counter) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  const bool done =
      context && EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key.data(), counter.data()) &&
      EVP_EncryptUpdate(context, bytes.data(), &written, bytes.data(), static_cast<int>(bytes.size()));
  EVP_CIPHER_CTX_free(context);
  return done;
}

} // namespace vesk
