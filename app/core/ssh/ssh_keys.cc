#include "app/core/ssh/ssh_keys.h"

#include "app/core/crypto/base64.h"
#include "app/core/failure.h"

#include <sodium.h>

#include <algorithm>
#include <sstream>

namespace vesk {
namespace {

constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Reads a string field (4-byte big-endian length, then the bytes) at offset, moving past it.
std::optional<std::string_view> readField(std::span<const std::uint8_t> bytes, std::size_t& offset) {
  if (bytes.size() < offset + 4) return std::nullopt;
  const std::uint32_t length = (std::uint32_t(bytes[offset]) << 24) |
                               (std::uint32_t(bytes[offset + 1]) << 16) |
                               (std::uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
  offset += 4;
  if (bytes.size() - offset < length) return std::nullopt;
  std::string_view field(reinterpret_cast<const char*>(bytes.data() + offset), length);
  offset += length;
  return field;
}

// The cipher named in an OpenSSH private key ("none" when it has no passphrase).
std::optional<std::string> openSshCipherOf(std::string_view text) {
  const auto begin = text.find(kOpenSshBegin);
  const auto end = text.find(kOpenSshEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    return std::nullopt;
  }
  std::string body;
  for (char c : text.substr(begin + kOpenSshBegin.size(), end - begin - kOpenSshBegin.size())) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
  }
  const auto bytes = fromBase64(body);
  constexpr std::string_view kMagic("openssh-key-v1\0", 15);
  if (!bytes || bytes->size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes->data()), kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  std::size_t offset = kMagic.size();
  const auto cipher = readField(*bytes, offset);
  return cipher ? std::optional<std::string>(*cipher) : std::nullopt;
}

} // namespace

std::string fingerprintOfBlob(std::span<const std::uint8_t> blob) {
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, blob.data(), blob.size());
  std::string text = toBase64(digest);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

std::optional<std::string> fingerprintOfPublicKey(std::string_view line) {
  std::istringstream fields{std::string(trimmed(line))};
  std::string type;
  std::string key;
  if (!(fields >> type >> key)) return std::nullopt;
  const auto blob = fromBase64(key);
  if (!blob) return std::nullopt;
  return fingerprintOfBlob(*blob);
}

std::vector<std::uint8_t> publicKeyBlob(ssh_key key) {
  char* text = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &text) != SSH_OK || !text) return {};
  auto blob = fromBase64(text);
  ssh_string_free_char(text);
  return blob ? std::move(*blob) : std::vector<std::uint8_t>();
}

bool isEncryptedKey(std::string_view privateKey) {
  if (const auto cipher = openSshCipherOf(privateKey)) return *cipher != "none";
  return privateKey.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos ||
         privateKey.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos;
}

SshKey readKeyPair(const SecretText& privateKey, const std::optional<SecretText>& passphrase) {
  // libssh wants NUL-terminated texts; copies live in wiped memory.
  const SecretBuffer keyText = SecretBuffer::cString(privateKey.view());
  std::optional<SecretBuffer> phrase;
  if (passphrase && !passphrase->empty()) phrase = SecretBuffer::cString(passphrase->view());
  ssh_key key = nullptr;
  const int result = ssh_pki_import_privkey_base64(keyText.c_str(), phrase ? phrase->c_str() : nullptr,
                                                   nullptr, nullptr, &key);
  if (result == SSH_OK && key) return SshKey(key);
  if (isEncryptedKey(privateKey.view())) {
    throw SshFailure("This key needs its passphrase. Add it to the key in the vault.");
  }
  throw SshFailure("This key could not be read. Check that the whole file was pasted.",
                   "The SSH library could not import the private key.");
}

SshKey certifiedKeyPair(const SecretText& privateKey, const std::optional<SecretText>& passphrase,
                        std::string_view certificateLine) {
  constexpr char kUnusable[] =
      "The certificate for this key could not be used. Check that it was issued for this key.";
  std::istringstream fields{std::string(trimmed(certificateLine))};
  std::string type;
  std::string encoded;
  fields >> type >> encoded;
  const enum ssh_keytypes_e keyType = ssh_key_type_from_name(type.c_str());
  const auto certificateBlob = fromBase64(encoded);
  const bool isCertificate = keyType == SSH_KEYTYPE_RSA_CERT01 ||
                             keyType == SSH_KEYTYPE_ED25519_CERT01 ||
                             keyType == SSH_KEYTYPE_ECDSA_P256_CERT01 ||
                             keyType == SSH_KEYTYPE_ECDSA_P384_CERT01 ||
                             keyType == SSH_KEYTYPE_ECDSA_P521_CERT01;
  if (!isCertificate || !certificateBlob) {
    throw SshFailure(kUnusable, "The text is not an OpenSSH certificate.");
  }
  SshKey key = readKeyPair(privateKey, passphrase);
  // A certificate's blob is its type, a nonce, then the certified key's own fields: they must
  // be this key's (libssh 0.10 does not check that).
  const std::vector<std::uint8_t> keyBlob = publicKeyBlob(key.get());
  std::size_t keyOffset = 0;
  std::size_t certificateOffset = 0;
  const bool parsed = readField(keyBlob, keyOffset) && readField(*certificateBlob, certificateOffset) &&
                      readField(*certificateBlob, certificateOffset);
  const std::size_t keyFields = keyBlob.size() - keyOffset;
  if (!parsed || certificateBlob->size() - certificateOffset < keyFields ||
      !std::equal(keyBlob.begin() + static_cast<std::ptrdiff_t>(keyOffset), keyBlob.end(),
                  certificateBlob->begin() + static_cast<std::ptrdiff_t>(certificateOffset))) {
    throw SshFailure(kUnusable, "The certificate was issued for another key.");
  }
  ssh_key certificate = nullptr;
  if (ssh_pki_import_cert_base64(encoded.c_str(), keyType, &certificate) != SSH_OK) {
    throw SshFailure(kUnusable, "The SSH library could not read the certificate.");
  }
  const SshKey owned(certificate);
  if (ssh_pki_copy_cert_to_privkey(owned.get(), key.get()) != SSH_OK) {
    throw SshFailure(kUnusable, "The SSH library could not pair the certificate with the key.");
  }
  return key;
}

std::optional<std::string> derivePublicKey(const SecretText& privateKey, const std::string& comment,
                                           const std::optional<SecretText>& passphrase) {
  try {
    const SshKey key = readKeyPair(privateKey, passphrase);
    const std::vector<std::uint8_t> blob = publicKeyBlob(key.get());
    std::size_t offset = 0;
    const auto type = readField(blob, offset);
    if (!type) return std::nullopt;
    std::string line = std::string(*type) + " " + toBase64(blob);
    if (!comment.empty()) line += " " + comment;
    return line;
  } catch (const SshFailure&) {
    return std::nullopt;
  }
}

} // namespace vesk
