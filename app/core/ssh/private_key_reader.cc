/*
 * Turns private key text into an OpenSSL key. readPrivateKey chooses the path: text that
 * openSshKeyBytes recognises goes to fromOpenSsh, and other text to OpenSSL's PEM reader. On the
 * first path privateSection yields the private part, decrypted if need be, and its fields are then
 * read strictly in order, since each read moves the SshWireReader on. The functions in between
 * report bad input as a null key or nullopt, which readPrivateKey turns into a single exception.
 */
#include "app/core/ssh/private_key_reader.h"

#include "app/core/crypto/aes_ctr.h"
#include "app/core/crypto/bcrypt_pbkdf.h"
#include "app/core/secret_buffer.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_wire_reader.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <sodium.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace vesk {

namespace {

using Bytes = std::span<const std::uint8_t>;

// BN_clear_free overwrites the number before freeing it; private exponents and primes are held
// this way.
struct BignumDeleter {
  void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;

// Reads the bytes as a big-endian, unsigned number. A leading zero byte, which SSH adds to keep a
// number positive, changes nothing: 00 80 is 128. No bytes give zero.
Bignum bignumOf(Bytes magnitude) {
  return Bignum(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
}

// A key from its parameters (OpenSSL's names), as kind ("RSA", "EC").
EvpKey keyFromParameters(const char* kind, OSSL_PARAM_BLD* builder) {
  OSSL_PARAM* parameters = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, kind, nullptr);
  EVP_PKEY* key = nullptr;
  if (parameters && context && EVP_PKEY_fromdata_init(context) == 1) {
    // The result needs no check, as key stays null on failure and the caller then gets an empty
    // EvpKey.
    EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEYPAIR, parameters);
  }
  EVP_PKEY_CTX_free(context);
  // OpenSSL 3.0 has no freeing call that wipes: the key's numbers are wiped here.
  for (OSSL_PARAM* parameter = parameters; parameter && parameter->key; ++parameter) {
    OPENSSL_cleanse(parameter->data, parameter->data_size);
  }
  OSSL_PARAM_free(parameters);
  return EvpKey(key);
}

// OpenSSH keeps n, e, d, iqmp, p and q; OpenSSL wants the CRT exponents as well.
EvpKey rsaKey(SshWireReader& fields) {
  Bignum numbers[6];
  // A missing field becomes an empty number, so the loop can run through and failed() is asked
  // once afterwards. The names bound below follow the order of the fields in the key.
  for (Bignum& number : numbers) number = bignumOf(fields.string().value_or(Bytes()));
  auto& [n, e, d, iqmp, p, q] = numbers;
  if (fields.failed()) return nullptr;
  Bignum dp(BN_new()), dq(BN_new()), less(BN_new());
  BN_CTX* context = BN_CTX_new();
  // dp is d mod (p - 1) and dq is d mod (q - 1): for p = 5, q = 11 and d = 27 they are 3 and 7.
  // less holds first p - 1 and then q - 1, so the order of this chain matters; it stops at the
  // first step that fails.
  const bool computed = context && BN_sub(less.get(), p.get(), BN_value_one()) &&
                        BN_mod(dp.get(), d.get(), less.get(), context) &&
                        BN_sub(less.get(), q.get(), BN_value_one()) &&
                        BN_mod(dq.get(), d.get(), less.get(), context);
  BN_CTX_free(context);
  if (!computed) return nullptr;
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_D, d.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
  // iqmp is the inverse of q modulo p, which fits only while p is pushed as the first factor and q
  // as the second.
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
  // The builder refers to the pushed numbers without copying them until it makes the parameters,
  // so they must live until this call.
  EvpKey key = keyFromParameters("RSA", builder);
  OSSL_PARAM_BLD_free(builder);
  return key;
}

EvpKey ecdsaKey(SshWireReader& fields) {
  // From the curve names SSH uses to the ones OpenSSL knows; a curve not listed gives a null key.
  static const std::map<std::string, const char*, std::less<>> kGroups{
      {"nistp256", "prime256v1"}, {"nistp384", "secp384r1"}, {"nistp521", "secp521r1"}};
  const auto curve = fields.text();
  const auto point = fields.string();
  const Bignum scalar = bignumOf(fields.string().value_or(Bytes()));
  // Comes before curve and point are dereferenced, as either may be empty after a failed read.
  if (fields.failed()) return nullptr;
  const auto group = kGroups.find(*curve);
  if (group == kGroups.end()) return nullptr;
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, group->second, 0);
  OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point->data(), point->size());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, scalar.get());
  EvpKey key = keyFromParameters("EC", builder);
  OSSL_PARAM_BLD_free(builder);
  return key;
}

// The private section, decrypted with the passphrase when it is protected.
std::optional<WipedBytes> privateSection(SshWireReader& container,
                                         const std::optional<SecretText>& passphrase) {
  const auto cipher = container.text();
  const auto kdf = container.text();
  const auto kdfOptions = container.string();
  container.uint32(); // the number of keys: one
  container.string(); // the public key
  const auto section = container.string();
  if (container.failed()) return std::nullopt;
  // A copy that owns its bytes, since decryption below overwrites them in place.
  WipedBytes plain{std::string(reinterpret_cast<const char*>(section->data()), section->size())};
  // An unprotected key is returned as it is, and a passphrase given for it is ignored.
  if (*cipher == "none") return plain;
  if (*cipher != "aes256-ctr" || *kdf != "bcrypt" || !passphrase) return std::nullopt;
  SshWireReader options(*kdfOptions);
  const auto salt = options.string();
  const auto rounds = options.uint32();
  if (options.failed()) return std::nullopt;
  std::uint8_t derived[48]; // the AES key, then the initial counter
  bcryptPbkdf(std::span(reinterpret_cast<const std::uint8_t*>(passphrase->view().data()),
                        passphrase->size()),
              *salt, *rounds, derived);
  // The 48 derived bytes split into 32 for the AES key and 16 for the counter. Counter mode cannot
  // tell a wrong passphrase: it just yields other bytes, which the pair of check numbers in
  // fromOpenSsh catches.
  const bool decrypted = aes256Ctr(std::span(plain.data(), plain.size()), std::span(derived, 32),
                                   std::span(derived + 32, 16));
  // Wiped before the result is looked at, so the failing path wipes them too.
  sodium_memzero(derived, sizeof derived);
  if (!decrypted) return std::nullopt;
  return plain;
}

EvpKey fromOpenSsh(const WipedBytes& contents, const std::optional<SecretText>& passphrase) {
  if (!isSoundOpenSshKey(contents.bytes())) return nullptr;
  SshWireReader container(contents.bytes());
  const std::optional<WipedBytes> section = privateSection(container, passphrase);
  if (!section) return nullptr;
  SshWireReader fields(section->bytes());
  const auto check = fields.uint32();
  const auto checkAgain = fields.uint32(); // equal only when the passphrase was right
  const auto type = fields.text();
  if (fields.failed() || check != checkAgain) return nullptr;
  if (*type == "ssh-ed25519") {
    fields.string(); // the public key
    const auto secret = fields.string(); // the seed, then the public key
    // The 64 bytes are a seed of 32 and a public key of 32; only the seed is handed to OpenSSL.
    if (!secret || secret->size() != 64) return nullptr;
    return EvpKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret->data(), 32));
  }
  if (*type == "ssh-rsa") return rsaKey(fields);
  // Only the prefix counts here, because ecdsaKey reads the curve from the next field and refuses
  // unknown ones.
  if (type->starts_with("ecdsa-sha2-")) return ecdsaKey(fields);
  return nullptr;
}

// Hands OpenSSL the passphrase, or none (never a prompt on a terminal).
int passphraseFor(char* buffer, int size, int, void* data) {
  const auto* phrase = static_cast<const SecretText*>(data);
  // A phrase longer than OpenSSL's buffer is refused rather than cut, as a shortened one would be
  // a different passphrase.
  if (!phrase || phrase->size() > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, phrase->view().data(), phrase->size());
  return static_cast<int>(phrase->size());
}

EvpKey fromPem(const SecretText& text, const std::optional<SecretText>& passphrase) {
  // The BIO reads the text in place without copying it, so text must outlive the BIO.
  BIO* memory = BIO_new_mem_buf(text.view().data(), static_cast<int>(text.size()));
  if (!memory) return nullptr;
  // The cast only satisfies the void pointer; passphraseFor reads the phrase through a const
  // pointer again.
  void* phrase = passphrase ? const_cast<SecretText*>(&*passphrase) : nullptr;
  EvpKey key(PEM_read_bio_PrivateKey(memory, nullptr, passphraseFor, phrase));
  BIO_free(memory);
  return key;
}

} // namespace

EvpKey readPrivateKey(const SecretText& text, const std::optional<SecretText>& passphrase) {
  const std::optional<WipedBytes> openSsh = openSshKeyBytes(text.view());
  // Once the text is recognised as OpenSSH's form, a failure there does not fall back to PEM.
  EvpKey key = openSsh ? fromOpenSsh(*openSsh, passphrase) : fromPem(text, passphrase);
  if (!key) throw std::runtime_error("The private key could not be read for signing.");
  return key;
}

} // namespace vesk
