#pragma once

#include <openssl/evp.h>

#include <memory>

namespace vesk {

struct EvpKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
// Owns one OpenSSL key.
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyDeleter>;

} // namespace vesk
