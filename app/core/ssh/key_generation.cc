#include "app/core/ssh/key_generation.h"

#include "app/core/async/worker.h"
#include "app/core/crypto/base64.h"
#include "app/core/crypto/aes_ctr.h"
#include "app/core/crypto/bcrypt_pbkdf.h"
#include "app/core/crypto/evp_key.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_wire_writer.h"

#include <openssl/crypto.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vesk {
namespace {

constexpr unsigned kBcryptRounds = 16;
constexpr std::size_t kLineLength = 70;

[[noreturn]] void generationFailed() {
  throw std::runtime_error("The cryptography library could not make the key.");
}

// A key's public blob and the key part of its private section.
struct KeyParts {
  std::string keyType;
  SshWireWriter publicBlob;
  SshWireWriter privateFields;
};

// The big-endian magnitude of one of a key's integer parameters; wiped by the caller's writer
// once copied, and here.
class Integer {
public:
  Integer(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &number)) generationFailed();
    m_bytes.resize(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, m_bytes.data());
    BN_clear_free(number);
  }
  ~Integer() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
  std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
  std::vector<std::uint8_t> m_bytes;
};

void ed25519Parts(KeyParts& parts) {
  std::uint8_t seed[crypto_sign_SEEDBYTES];
  std::uint8_t publicKey[crypto_sign_PUBLICKEYBYTES];
  std::uint8_t secretKey[crypto_sign_SECRETKEYBYTES]; // the seed, then the public key
  randombytes_buf(seed, sizeof seed);
  crypto_sign_seed_keypair(publicKey, secretKey, seed);
  parts.keyType = "ssh-ed25519";
  parts.publicBlob.string(parts.keyType);
  parts.publicBlob.string(publicKey);
  parts.privateFields.string(parts.keyType);
  parts.privateFields.string(publicKey);
  parts.privateFields.string(secretKey);
  sodium_memzero(seed, sizeof seed);
  sodium_memzero(secretKey, sizeof secretKey);
}

void rsaParts(KeyParts& parts, unsigned bits) {
  const EvpKey key(EVP_RSA_gen(bits)); // public exponent 65537
  if (!key) generationFailed();
  const Integer n(key.get(), OSSL_PKEY_PARAM_RSA_N);
  const Integer e(key.get(), OSSL_PKEY_PARAM_RSA_E);
  const Integer d(key.get(), OSSL_PKEY_PARAM_RSA_D);
  const Integer p(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
  const Integer q(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
  const Integer iqmp(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1); // q^-1 mod p
  parts.keyType = "ssh-rsa";
  parts.publicBlob.string(parts.keyType);
  parts.publicBlob.mpint(e.bytes());
  parts.publicBlob.mpint(n.bytes());
  parts.privateFields.string(parts.keyType);
  for (const Integer* value : {&n, &e, &d, &iqmp, &p, &q}) parts.privateFields.mpint(value->bytes());
}

void ecdsaParts(KeyParts& parts, const char* group, const char* curve) {
  const EvpKey key(EVP_EC_gen(group));
  if (!key) generationFailed();
  EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                 "uncompressed");
  std::uint8_t point[133];
  std::size_t pointLength = 0;
  if (!EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                       &pointLength)) {
    generationFailed();
  }
  const Integer scalar(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  parts.keyType = std::string("ecdsa-sha2-") + curve;
  for (SshWireWriter* writer : {&parts.publicBlob, &parts.privateFields}) {
    writer->string(parts.keyType);
    writer->string(curve);
    writer->string(std::span<const std::uint8_t>(point, pointLength));
  }
  parts.privateFields.mpint(scalar.bytes());
}

struct WorkerResult {
  SecretText privateKey;
  std::vector<std::uint8_t> publicBlob;
  std::string keyType;
};

WorkerResult generate(SshKeyAlgorithm algorithm, const std::string& comment,
                      const SecretText& passphrase) {
  KeyParts parts;
  switch (algorithm) {
  case SshKeyAlgorithm::ed25519: ed25519Parts(parts); break;
  case SshKeyAlgorithm::rsa3072: rsaParts(parts, 3072); break;
  case SshKeyAlgorithm::rsa4096: rsaParts(parts, 4096); break;
  case SshKeyAlgorithm::ecdsaP256: ecdsaParts(parts, "P-256", "nistp256"); break;
  case SshKeyAlgorithm::ecdsaP384: ecdsaParts(parts, "P-384", "nistp384"); break;
  }
  const bool encrypted = !passphrase.empty();

  SshWireWriter section;
  const std::uint32_t check = randombytes_random();
  section.uint32(check);
  section.uint32(check);
  section.raw(parts.privateFields.bytes());
  section.string(comment);
  const std::size_t block = encrypted ? 16 : 8;
  for (std::uint8_t pad = 1; section.size() % block != 0; ++pad) section.byte(pad);

  SshWireWriter kdfOptions;
  if (encrypted) {
    std::uint8_t salt[16];
    randombytes_buf(salt, sizeof salt);
    std::uint8_t derived[48]; // the AES key, then the initial counter
    bcryptPbkdf(std::span(reinterpret_cast<const std::uint8_t*>(passphrase.view().data()),
                          passphrase.size()),
                salt, kBcryptRounds, derived);
    const bool encryptedWell =
        aes256Ctr(section.bytes(), std::span(derived, 32), std::span(derived + 32, 16));
    sodium_memzero(derived, sizeof derived);
    if (!encryptedWell) generationFailed();
    kdfOptions.string(salt);
    kdfOptions.uint32(kBcryptRounds);
  }

  SshWireWriter container;
  static constexpr char kMagic[] = "openssh-key-v1"; // and its terminating zero byte
  container.raw(std::span(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic));
  container.string(encrypted ? "aes256-ctr" : "none");
  container.string(encrypted ? "bcrypt" : "none");
  container.string(kdfOptions.bytes());
  container.uint32(1);
  container.string(parts.publicBlob.bytes());
  container.string(section.bytes());

  std::string encoded = toBase64(container.bytes());
  constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----\n";
  const std::size_t lines = (encoded.size() + kLineLength - 1) / kLineLength;
  std::string text;
  // Made at its full size at once: growing it would leave unwiped copies behind.
  text.reserve(kBegin.size() + encoded.size() + lines + kEnd.size());
  text += kBegin;
  for (std::size_t at = 0; at < encoded.size(); at += kLineLength) {
    text.append(encoded, at, kLineLength);
    text += '\n';
  }
  text += kEnd;
  WorkerResult result{.privateKey = SecretText(text),
                      .publicBlob = std::vector<std::uint8_t>(parts.publicBlob.bytes().begin(),
                                                              parts.publicBlob.bytes().end()),
                      .keyType = parts.keyType};
  sodium_memzero(encoded.data(), encoded.size());
  sodium_memzero(text.data(), text.size());
  return result;
}

} // namespace

Task<GeneratedKey> generateSshKey(SshKeyAlgorithm algorithm, std::string comment,
                                  SecretText passphrase) {
  auto work = [algorithm, comment, passphrase] {
    WorkerResult made = generate(algorithm, comment, passphrase);
    // This thread's random generators go now: the thread ends right after, and the process may
    // end before the thread's own clean-up has run.
    OPENSSL_thread_stop();
    return made;
  };
  WorkerResult made = co_await onWorkerThread(std::move(work));
  std::string line = made.keyType + " " + toBase64(made.publicBlob);
  if (!comment.empty()) line += " " + comment;
  co_return GeneratedKey{.privateKey = std::move(made.privateKey),
                         .publicKey = std::move(line),
                         .keyType = made.keyType,
                         .fingerprint = fingerprintOfBlob(made.publicBlob)};
}

} // namespace vesk
