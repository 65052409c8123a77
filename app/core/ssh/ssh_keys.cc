#include "app/core/ssh/ssh_keys.h"

#include "app/core/crypto/base64.h"
#include "app/core/failure.h"
#include "app/core/ssh/ssh_wire_reader.h"

#include <sodium.h>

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

// The cipher named in an OpenSSH private key ("none" when it has no passphrase).
std::optional<std::string> openSshCipherOf(std::string_view text) {
  const std::optional<WipedBytes> bytes = openSshKeyBytes(text);
  if (!bytes) return std::nullopt;
  SshWireReader reader(bytes->bytes());
  const auto cipher = reader.text();
  return cipher ? std::optional<std::string>(*cipher) : std::nullopt;
}

// ssh-keygen uses 16 rounds unless told otherwise; a few hundred already take minutes.
constexpr std::uint32_t kMostBcryptRounds = 500;

// Asked for a passphrase that was not given: refuses, so that no library falls back to
// prompting on the controlling terminal (which would hold the loop).
int noPassphrase(const char*, char*, std::size_t, int, int, void*) { return -1; }

} // namespace

std::optional<WipedBytes> openSshKeyBytes(std::string_view text) {
  const auto begin = text.find(kOpenSshBegin);
  const auto end = text.find(kOpenSshEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    return std::nullopt;
  }
  WipedBytes body(end - begin);
  std::size_t length = 0;
  for (char c : text.substr(begin + kOpenSshBegin.size(), end - begin - kOpenSshBegin.size())) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body.data()[length++] = std::uint8_t(c);
  }
  std::optional<std::vector<std::uint8_t>> bytes = fromBase64(body.view().substr(0, length));
  constexpr std::string_view kMagic("openssh-key-v1\0", 15);
  std::optional<WipedBytes> contents;
  if (bytes && bytes->size() >= kMagic.size() &&
      std::string_view(reinterpret_cast<const char*>(bytes->data()), kMagic.size()) == kMagic) {
    contents.emplace(std::string(reinterpret_cast<const char*>(bytes->data()) + kMagic.size(),
                                 bytes->size() - kMagic.size()));
  }
  if (bytes) sodium_memzero(bytes->data(), bytes->size());
  return contents;
}

bool isSoundOpenSshKey(std::span<const std::uint8_t> contents) {
  SshWireReader container(contents);
  const auto cipher = container.text();
  const auto kdf = container.text();
  const auto kdfOptions = container.string();
  container.uint32(); // the number of keys
  container.string(); // the public key
  const auto section = container.string();
  if (container.failed()) return false;
  const bool plain = *cipher == "none";
  const std::size_t block = plain || *cipher == "chacha20-poly1305@openssh.com" ? 8 : 16;
  if (section->size() % block != 0) return false;
  if (plain) return *kdf == "none";
  if (*kdf != "bcrypt") return false;
  SshWireReader options(*kdfOptions);
  const auto salt = options.string();
  const auto rounds = options.uint32();
  return !options.failed() && !salt->empty() && *rounds >= 1 && *rounds <= kMostBcryptRounds;
}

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
  constexpr char kUnreadable[] = "This key could not be read. Check that the whole file was pasted.";
  const std::optional<WipedBytes> openSsh = openSshKeyBytes(privateKey.view());
  if (openSsh && !isSoundOpenSshKey(openSsh->bytes())) {
    throw SshFailure(kUnreadable, "The key's cipher settings are not those of a real key.");
  }
  // libssh wants NUL-terminated texts; copies live in wiped memory.
  const SecretBuffer keyText = SecretBuffer::cString(privateKey.view());
  std::optional<SecretBuffer> phrase;
  if (passphrase && !passphrase->empty()) phrase = SecretBuffer::cString(passphrase->view());
  ssh_key key = nullptr;
  const int result = ssh_pki_import_privkey_base64(keyText.c_str(), phrase ? phrase->c_str() : nullptr,
                                                   noPassphrase, nullptr, &key);
  if (result == SSH_OK && key) return SshKey(key);
  if (isEncryptedKey(privateKey.view())) {
    throw SshFailure("This key needs its passphrase. Add it to the key in the vault.");
  }
  throw SshFailure(kUnreadable, "The SSH library could not import the private key.");
}

std::optional<std::string> derivePublicKey(const SecretText& privateKey, const std::string& comment,
                                           const std::optional<SecretText>& passphrase) {
  try {
    const SshKey key = readKeyPair(privateKey, passphrase);
    const std::vector<std::uint8_t> blob = publicKeyBlob(key.get());
    SshWireReader reader(blob);
    const auto type = reader.text();
    if (!type) return std::nullopt;
    std::string line = std::string(*type) + " " + toBase64(blob);
    if (!comment.empty()) line += " " + comment;
    return line;
  } catch (const SshFailure&) {
    return std::nullopt;
  }
}

} // namespace vesk
