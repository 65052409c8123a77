#include "app/core/ssh/key_signer.h"

#include "app/core/ssh/private_key_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <memory>
#include <stdexcept>

namespace vesk {

namespace {

constexpr std::uint32_t kRsaSha256 = 2;
constexpr std::uint32_t kRsaSha512 = 4;

[[noreturn]] void signingFailed() { throw std::runtime_error("The key could not sign."); }

// An ECDSA signature in SSH's form: r and s as mpints, from OpenSSL's DER.
std::vector<std::uint8_t> sshEcdsaSignature(const std::vector<std::uint8_t>& der) {
  const unsigned char* at = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
      d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size())), ECDSA_SIG_free);
  if (!signature) signingFailed();
  SshWireWriter numbers;
  for (const BIGNUM* number : {ECDSA_SIG_get0_r(signature.get()), ECDSA_SIG_get0_s(signature.get())}) {
    std::vector<std::uint8_t> magnitude(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, magnitude.data());
    numbers.mpint(magnitude);
  }
  return {numbers.bytes().begin(), numbers.bytes().end()};
}

} // namespace

KeySigner::KeySigner(const SecretText& privateKey, const std::optional<SecretText>& passphrase)
    : m_key(readPrivateKey(privateKey, passphrase)) {
  switch (EVP_PKEY_get_base_id(m_key.get())) {
  case EVP_PKEY_ED25519:
    m_algorithm = "ssh-ed25519";
    return;
  case EVP_PKEY_RSA:
    m_algorithm = "ssh-rsa";
    m_digest = EVP_sha1();
    return;
  case EVP_PKEY_EC: {
    char group[64] = {};
    std::size_t length = 0;
    EVP_PKEY_get_group_name(m_key.get(), group, sizeof group, &length);
    const std::string name(group, length);
    if (name == "prime256v1") {
      m_algorithm = "ecdsa-sha2-nistp256";
      m_digest = EVP_sha256();
    } else if (name == "secp384r1") {
      m_algorithm = "ecdsa-sha2-nistp384";
      m_digest = EVP_sha384();
    } else if (name == "secp521r1") {
      m_algorithm = "ecdsa-sha2-nistp521";
      m_digest = EVP_sha512();
    }
    if (m_digest) return;
    break;
  }
  default:
    break;
  }
  throw std::runtime_error("This kind of key cannot sign here.");
}

std::vector<std::uint8_t> KeySigner::sign(std::span<const std::uint8_t> data,
                                          std::uint32_t flags) const {
  std::string algorithm = m_algorithm;
  const EVP_MD* digest = m_digest;
  if (algorithm == "ssh-rsa" && (flags & kRsaSha512)) {
    algorithm = "rsa-sha2-512";
    digest = EVP_sha512();
  } else if (algorithm == "ssh-rsa" && (flags & kRsaSha256)) {
    algorithm = "rsa-sha2-256";
    digest = EVP_sha256();
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, m_key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
    signingFailed();
  }
  std::vector<std::uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1) {
    signingFailed();
  }
  signature.resize(length);
  if (algorithm.starts_with("ecdsa-")) signature = sshEcdsaSignature(signature);
  SshWireWriter blob;
  blob.string(algorithm);
  blob.string(signature);
  return {blob.bytes().begin(), blob.bytes().end()};
}

} // namespace vesk
