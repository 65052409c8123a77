#include "app/core/crypto/bcrypt_pbkdf.h"

#include "app/core/crypto/blowfish.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vesk {
namespace {

using Digest = std::array<std::uint8_t, crypto_hash_sha512_BYTES>;
using Block = std::array<std::uint8_t, 32>;

Digest sha512(std::span<const std::uint8_t> bytes) {
  Digest digest;
  crypto_hash_sha512(digest.data(), bytes.data(), bytes.size());
  return digest;
}

// One bcrypt hash of the hashed password and salt: the expensive key schedule, then the magic
// text encrypted 64 times; its words are written little end first, as OpenSSH does.
Block bcryptHash(const Digest& password, const Digest& salt) {
  Blowfish cipher;
  cipher.expandState(salt, password);
  for (int i = 0; i < 64; ++i) {
    cipher.expandKey(salt);
    cipher.expandKey(password);
  }
  static constexpr char kMagic[] = "OxychromaticBlowfishSwatDynamite";
  const std::span<const std::uint8_t> magic(reinterpret_cast<const std::uint8_t*>(kMagic), 32);
  std::array<std::uint32_t, 8> words;
  std::size_t position = 0;
  for (std::uint32_t& word : words) word = nextWord(magic, position);
  for (int i = 0; i < 64; ++i) {
    for (std::size_t block = 0; block < words.size(); block += 2) {
      cipher.encipher(words[block], words[block + 1]);
    }
  }
  Block out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    out[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
    out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
    out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    out[4 * i + 0] = static_cast<std::uint8_t>(words[i]);
  }
  sodium_memzero(words.data(), sizeof words);
  return out;
}

} // namespace

void bcryptPbkdf(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                 unsigned rounds, std::span<std::uint8_t> key) {
  const std::size_t stride = (key.size() + 32 - 1) / 32;
  std::size_t amount = (key.size() + stride - 1) / stride;
  Digest hashedPassword = sha512(password);
  std::vector<std::uint8_t> countSalt(salt.begin(), salt.end());
  countSalt.resize(salt.size() + 4);
  std::size_t remaining = key.size();
  for (std::uint32_t count = 1; remaining > 0; ++count) {
    countSalt[salt.size() + 0] = static_cast<std::uint8_t>(count >> 24);
    countSalt[salt.size() + 1] = static_cast<std::uint8_t>(count >> 16);
    countSalt[salt.size() + 2] = static_cast<std::uint8_t>(count >> 8);
    countSalt[salt.size() + 3] = static_cast<std::uint8_t>(count);
    Block round = bcryptHash(hashedPassword, sha512(countSalt));
    Block out = round;
    Digest hashedRound;
    for (unsigned i = 1; i < rounds; ++i) {
      hashedRound = sha512(round);
      round = bcryptHash(hashedPassword, hashedRound);
      for (std::size_t j = 0; j < out.size(); ++j) out[j] ^= round[j];
    }
    sodium_memzero(hashedRound.data(), hashedRound.size());
    // The output bytes are spread over the key with the stride, not laid end to end.
    amount = std::min(amount, remaining);
    std::size_t taken = 0;
    for (; taken < amount; ++taken) {
      const std::size_t destination = taken * stride + (count - 1);
      if (destination >= key.size()) break;
      key[destination] = out[taken];
    }
    remaining -= taken;
    sodium_memzero(out.data(), out.size());
    sodium_memzero(round.data(), round.size());
  }
  sodium_memzero(hashedPassword.data(), hashedPassword.size());
}

} // namespace vesk
