/*
 * Decodes an OpenSSH user certificate line and joins it to the private key it was issued for.
 * parseCertificate() walks the binary blob field by field in its fixed order, so even fields that
 * are not kept must be read to reach the next one. withCertificate() uses the result to compare
 * public keys before it hands the line to libssh, which attaches the certificate to the key. Lines
 * that do not fit end in a FormatFailure whose text is meant for the person.
 */
#include "app/core/ssh/ssh_certificate.h"

#include "app/core/crypto/base64.h"
#include "app/core/failure.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_wire_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"

#include <glib.h>

#include <map>
#include <sstream>

namespace vesk {
namespace {

constexpr std::string_view kSuffix = "-cert-v01@openssh.com";
constexpr char kUnreadable[] =
    "This certificate could not be read. Paste the whole line from the -cert.pub file.";
// Latest time kept (the year 275760); beyond it, as for the all-ones "forever", none.
constexpr std::int64_t kLatestSeconds = 8'640'000'000'000;

// How many public key fields each certified key type carries.
const std::map<std::string, int, std::less<>>& keyFieldCounts() {
  // The count tells the parser how many strings to copy between the nonce and the serial; a wrong
  // one would shift the fields after it. An RSA key has two, an Ed25519 key one.
  static const std::map<std::string, int, std::less<>> counts{
      {"ssh-rsa", 2},
      {"ssh-dss", 4},
      {"ssh-ed25519", 1},
      {"ecdsa-sha2-nistp256", 2},
      {"ecdsa-sha2-nistp384", 2},
      {"ecdsa-sha2-nistp521", 2},
      {"sk-ssh-ed25519@openssh.com", 2},
      {"sk-ecdsa-sha2-nistp256@openssh.com", 3}};
  return counts;
}

std::string validUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// Turns a field the reader could not supply into the general "could not be read" failure, so the
// parser can read straight on.
template <typename T> T required(std::optional<T> value) {
  if (!value) throw FormatFailure(kUnreadable);
  return *value;
}

} // namespace

std::string SshCertificateInfo::keyType() const {
  return type.size() >= kSuffix.size() ? type.substr(0, type.size() - kSuffix.size()) : type;
}

bool SshCertificateInfo::isExpired(std::chrono::system_clock::time_point now) const {
  // In seconds: a far validity end does not fit the clock's finer unit.
  return validBefore && std::chrono::floor<std::chrono::seconds>(now) > *validBefore;
}

SshCertificateInfo parseCertificate(std::string_view line) {
  std::istringstream fields{std::string(line)};
  std::string type;
  std::string encoded;
  // Extraction stops at white space, so a trailing comment is ignored.
  fields >> type >> encoded;
  if (encoded.empty() || !type.ends_with(kSuffix)) {
    throw FormatFailure("This is not an SSH certificate. Certificate lines start with a type "
                        "ending in -cert-v01@openssh.com.");
  }
  SshCertificateInfo info{.type = type};
  const auto blob = fromBase64(encoded);
  if (!blob) throw FormatFailure(kUnreadable);
  info.blob = *blob;
  const std::string keyType = info.keyType();

  SshWireReader reader(info.blob);
  // The type in the text must agree with the one inside the blob, because the field count below is
  // chosen by the text.
  if (required(reader.text()) != type) throw FormatFailure(kUnreadable);
  required(reader.string()); // nonce
  const auto fieldCount = keyFieldCounts().find(keyType);
  if (fieldCount == keyFieldCounts().end()) {
    throw FormatFailure("Certificates for " + keyType + " keys are not supported.");
  }
  SshWireWriter publicKey;
  // Rebuilds the key's ordinary blob, the plain type name followed by the same fields, so that
  // withCertificate() can compare it byte for byte.
  publicKey.string(keyType);
  for (int i = 0; i < fieldCount->second; ++i) publicKey.string(required(reader.string()));
  info.publicKey.assign(publicKey.bytes().begin(), publicKey.bytes().end());
  required(reader.uint64()); // serial
  if (required(reader.uint32()) != 1) {
    throw FormatFailure("This is a host certificate. Signing in needs a user certificate.");
  }
  info.keyId = validUtf8(required(reader.text()));
  const auto principalList = required(reader.string());
  SshWireReader principals(principalList);
  // The principals are strings packed inside one outer string, so its length ends the loop and an
  // empty list gives no names.
  while (principals.offset() < principalList.size()) {
    info.principals.push_back(validUtf8(required(principals.text())));
  }
  required(reader.uint64()); // valid after
  // The all-ones "forever" becomes -1 in the signed type, fails the range test and leaves
  // validBefore unset.
  const auto before = static_cast<std::int64_t>(required(reader.uint64()));
  if (before >= 1 && before <= kLatestSeconds) {
    info.validBefore = std::chrono::sys_seconds(std::chrono::seconds(before));
  }
  required(reader.string()); // critical options
  required(reader.string()); // extensions
  required(reader.string()); // reserved
  info.signedBy = fingerprintOfBlob(required(reader.string()));
  required(reader.string()); // signature
  return info;
}

SshKey withCertificate(const SecretText& privateKey, const std::optional<SecretText>& passphrase,
                       std::string_view line) {
  // Parsed first, so an unusable line is reported before the private key is decrypted.
  const SshCertificateInfo certificate = parseCertificate(line);
  SshKey key = readKeyPair(privateKey, passphrase);
  const std::vector<std::uint8_t> keyBlob = publicKeyBlob(key.get());
  if (certificate.publicKey != keyBlob) {
    throw FormatFailure("This certificate was issued for a different key (" +
                        fingerprintOfBlob(certificate.publicKey) + "), not this one (" +
                        fingerprintOfBlob(keyBlob) + "). Pair it with the key it was made for.");
  }
  // libssh decodes the certificate itself and wants the base64 text and type, which
  // parseCertificate() does not return as text.
  std::istringstream fields{std::string(line)};
  std::string type;
  std::string encoded;
  fields >> type >> encoded;
  ssh_key parsed = nullptr;
  if (ssh_pki_import_cert_base64(encoded.c_str(), ssh_key_type_from_name(type.c_str()), &parsed) !=
      SSH_OK) {
    throw FormatFailure(kUnreadable);
  }
  // Takes ownership at once, so the imported certificate is freed on the failure path as well.
  const SshKey owned(parsed);
  if (ssh_pki_copy_cert_to_privkey(owned.get(), key.get()) != SSH_OK) {
    throw FormatFailure(kUnreadable);
  }
  return key;
}

} // namespace vesk
