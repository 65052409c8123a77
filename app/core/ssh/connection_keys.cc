#include "app/core/ssh/connection_keys.h"

#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/ssh/ssh_certificate.h"
#include "app/core/ssh/ssh_keys.h"

#include <sodium.h>

#include <cstring>

namespace vesk {
namespace {

// The key's own text without any passphrase, so that what is made from it next does not pay
// for the passphrase's rounds again. Empty when the SSH library cannot write the key.
SecretText unprotectedText(ssh_key key) {
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK || !text) {
    return SecretText();
  }
  SecretText copy(std::string_view(text, std::strlen(text)));
  sodium_memzero(text, std::strlen(text));
  ssh_string_free_char(text);
  return copy;
}

// An agent holding the plain key (the last of pairs) and its certificate; null when the key
// cannot sign outside the SSH library.
std::shared_ptr<const InAppAgent> inAppAgentFor(const std::vector<SshKey>& pairs,
                                                const SecretText& keyText,
                                                const std::optional<SecretText>& passphrase,
                                                const std::optional<std::string>& certificate) {
  std::vector<std::vector<std::uint8_t>> blobs;
  if (pairs.size() > 1) blobs.push_back(parseCertificate(*certificate).blob);
  blobs.push_back(publicKeyBlob(pairs.back().get()));
  try {
    auto signer = std::make_shared<const KeySigner>(keyText, passphrase);
    return std::make_shared<const InAppAgent>(std::move(signer), std::move(blobs));
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

// Runs on a worker thread.
ConnectionKeys readKeys(const SshCredentials& credentials, bool withInAppAgent) {
  ConnectionKeys keys;
  if (!credentials.privateKey || credentials.privateKey->blank()) return keys;
  SshKey plain = readKeyPair(*credentials.privateKey, credentials.passphrase);
  SecretText keyText = unprotectedText(plain.get());
  std::optional<SecretText> passphrase;
  if (keyText.empty()) { // read the way it came, then
    keyText = *credentials.privateKey;
    passphrase = credentials.passphrase;
  }
  const std::optional<std::string>& certificate = credentials.certificate;
  const bool certified =
      certificate && certificate->find_first_not_of(" \t\r\n") != std::string::npos;
  if (certified) {
    try {
      keys.pairs.push_back(withCertificate(keyText, passphrase, *certificate));
    } catch (const FormatFailure& failure) {
      throw SshFailure(
          "The certificate for this key could not be used. Check that it was issued for this key.",
          failure.message());
    }
  }
  keys.pairs.push_back(std::move(plain));
  if (withInAppAgent) {
    keys.inAppAgent = inAppAgentFor(keys.pairs, keyText, passphrase, certificate);
  }
  return keys;
}

} // namespace

Task<ConnectionKeys> readConnectionKeys(SshCredentials credentials, bool withInAppAgent) {
  auto read = [credentials = std::move(credentials), withInAppAgent] {
    return readKeys(credentials, withInAppAgent);
  };
  co_return co_await onWorkerThread(std::move(read));
}

} // namespace vesk
