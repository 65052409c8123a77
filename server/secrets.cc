/*
 * Makes random tokens, ids, codes and salts with libsodium, hashes tokens, and keeps the key for
 * keyed hashes. Tokens and ids are randomBlob's bytes written as text. ServerKey loads its key in
 * the constructor, so keyedHash needs no file. sodium_init has to run before any of this, as it
 * does in main.
 */
#include "server/secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk::sync {
namespace {

constexpr std::size_t kKeyLength = crypto_auth_hmacsha256_KEYBYTES;

Blob randomBlob(std::size_t size) {
  Blob bytes(size);
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

[[noreturn]] void keyFileFailure(const std::string& path, const char* what) {
  throw std::runtime_error("The server key " + path + " " + what + ": " + std::strerror(errno));
}

} // namespace

std::string newToken() { return tokenFrom(randomBlob(32)); }

std::string tokenFrom(const Blob& bytes) {
  // This length includes the terminating zero, which the resize below cuts off: 32 bytes need 44
  // and leave 43 characters.
  std::string text(
      sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string newId() {
  const Blob bytes = randomBlob(16);
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

std::string newCode() {
  // The number is below 1,000,000, so it has at most six digits and the padding length can't go
  // below zero; 42 becomes 000042.
  std::string code = std::to_string(randombytes_uniform(1000000));
  return std::string(6 - code.size(), '0') + code;
}

Blob digestOf(std::string_view token) {
  Blob digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size());
  return digest;
}

Blob randomSalt() { return randomBlob(16); }

bool sameBytes(const Blob& a, const Blob& b) {
  // The sizes must match first, since sodium_memcmp reads the same length from both.
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

ServerKey::ServerKey(const std::string& path) : m_key(kKeyLength) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file leads to a new key. Any other failure, such as denied permission, must not
  // replace a key that stored hashes depend on.
  if (fd < 0 && errno == ENOENT) {
    const Blob key = randomBlob(kKeyLength);
    // O_EXCL makes this fail if another process created the file since the first open, instead of
    // overwriting its key.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) keyFileFailure(path, "cannot be created");
    const bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) keyFileFailure(path, "cannot be written");
    // A new key is read back through the same path as an existing one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) keyFileFailure(path, "cannot be read");
  const ssize_t read = ::read(fd, m_key.data(), m_key.size());
  ::close(fd);
  if (read != static_cast<ssize_t>(m_key.size())) {
    throw std::runtime_error("The server key " + path + " is damaged.");
  }
}

Blob ServerKey::keyedHash(const Blob& salt, std::string_view secret) const {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, m_key.data(), m_key.size());
  // Feeding salt and secret in turn gives the same result as hashing them joined, without another
  // copy of the secret in memory.
  crypto_auth_hmacsha256_update(&state, salt.data(), salt.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
  Blob mac(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

} // namespace vesk::sync
