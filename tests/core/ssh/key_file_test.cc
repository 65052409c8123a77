// Private key files whose protection settings were tampered with are refused at once, by both
// readers (the SSH library's and our signer's), with the sentence for an unreadable key.
#include "app/core/crypto/base64.h"
#include "app/core/failure.h"
#include "app/core/ssh/key_signer.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_wire_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// What a crafted file changes in a real key's container.
struct Tampering {
  std::string name;
  std::optional<std::uint32_t> rounds;
  std::optional<std::string> salt;
  int sectionBytesDropped = 0; // cut from the end of the private section, length kept true
};

// The OpenSSH key text of key with its KDF options or private section changed as tampering says.
std::string tampered(const std::string& key, const Tampering& tampering) {
  const std::optional<WipedBytes> contents = openSshKeyBytes(key);
  SshWireReader container(contents->bytes());
  const auto cipher = container.text();
  const auto kdf = container.text();
  SshWireReader options(*container.string());
  const auto salt = options.string();
  const auto rounds = options.uint32();
  const auto count = container.uint32();
  const auto publicKey = container.string();
  const auto section = container.string();
  SshWireWriter newOptions;
  if (tampering.salt) {
    newOptions.string(*tampering.salt);
  } else {
    newOptions.string(*salt);
  }
  newOptions.uint32(tampering.rounds.value_or(*rounds));
  SshWireWriter file;
  file.raw(std::span(reinterpret_cast<const std::uint8_t*>("openssh-key-v1\0"), 15));
  file.string(*cipher);
  file.string(*kdf);
  file.string(newOptions.bytes());
  file.uint32(*count);
  file.string(*publicKey);
  file.string(section->first(section->size() - tampering.sectionBytesDropped));
  return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + toBase64(file.bytes()) +
         "\n-----END OPENSSH PRIVATE KEY-----\n";
}

TEST(KeyFileTest, TamperedProtectionIsRefusedAtOnce) {
  testing::TempDir folder;
  const testing::TestKey key = testing::makeKey(folder, "id", "ed25519", "openssh", "phrase");
  const SecretText passphrase("phrase");
  ASSERT_NO_THROW(
      readKeyPair(SecretText(tampered(key.privateKey, {.name = "as made"})), passphrase));
  for (const Tampering& tampering : {
           Tampering{.name = "no rounds", .rounds = 0},
           Tampering{.name = "four billion rounds", .rounds = 0xffffffffu},
           Tampering{.name = "a hundred thousand rounds", .rounds = 100000},
           Tampering{.name = "an empty salt", .salt = ""},
           Tampering{.name = "a section cut mid-block", .sectionBytesDropped = 5},
       }) {
    SCOPED_TRACE(tampering.name);
    const SecretText text(tampered(key.privateKey, tampering));
    try {
      readKeyPair(text, passphrase);
      ADD_FAILURE() << "read";
    } catch (const SshFailure& failure) {
      EXPECT_EQ(failure.message(),
                "This key could not be read. Check that the whole file was pasted.");
    }
    EXPECT_THROW(KeySigner(text, passphrase), std::runtime_error);
    EXPECT_FALSE(derivePublicKey(text, "", passphrase));
  }
}

} // namespace
} // namespace vesk
