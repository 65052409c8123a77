// Generated keys in OpenSSH's private key format, checked with OpenSSH's own ssh-keygen.
#include "app/core/crypto/base64.h"
#include "app/core/ssh/key_generation.h"
#include "app/core/ssh/ssh_keys.h"
#include "tests/support/freed_memory.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using testing::runUntilDone;

// What a command printed on its standard output.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) ::pclose(pipe);
  return output;
}

std::string firstFields(const std::string& line, int count) {
  std::istringstream fields(line);
  std::string field;
  std::string joined;
  for (int i = 0; i < count && fields >> field; ++i) joined += (i ? " " : "") + field;
  return joined;
}

// The parts of an OpenSSH private key container, read back.
struct Container {
  std::string cipher;
  std::string kdf;
  std::vector<std::uint8_t> section;
};

std::uint32_t readUint32(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  const std::uint32_t value = (std::uint32_t(bytes[at]) << 24) |
                              (std::uint32_t(bytes[at + 1]) << 16) |
                              (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
  at += 4;
  return value;
}

std::vector<std::uint8_t> readString(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  const std::uint32_t length = readUint32(bytes, at);
  std::vector<std::uint8_t> value(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
  at += length;
  return value;
}

Container containerOf(std::string_view pem) {
  std::string body;
  std::istringstream lines{std::string(pem)};
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 70u);
    if (line.rfind("-----", 0) != 0) body += line;
  }
  const std::vector<std::uint8_t> bytes = *fromBase64(body);
  std::size_t at = 15; // "openssh-key-v1" and a zero byte
  Container container;
  const auto cipher = readString(bytes, at);
  const auto kdf = readString(bytes, at);
  container.cipher.assign(cipher.begin(), cipher.end());
  container.kdf.assign(kdf.begin(), kdf.end());
  readString(bytes, at); // KDF options
  EXPECT_EQ(readUint32(bytes, at), 1u);
  readString(bytes, at); // public key
  container.section = readString(bytes, at);
  return container;
}

TEST(KeyGenerationTest, SshKeygenReadsEveryGeneratedKey) {
  testing::TempDir folder;
  struct Case {
    SshKeyAlgorithm algorithm;
    const char* type;
  };
  for (const Case& c :
       {Case{SshKeyAlgorithm::ed25519, "ssh-ed25519"}, Case{SshKeyAlgorithm::rsa3072, "ssh-rsa"},
        Case{SshKeyAlgorithm::rsa4096, "ssh-rsa"},
        Case{SshKeyAlgorithm::ecdsaP256, "ecdsa-sha2-nistp256"},
        Case{SshKeyAlgorithm::ecdsaP384, "ecdsa-sha2-nistp384"}}) {
    for (const std::string passphrase : {"", "correct horse"}) {
      SCOPED_TRACE(std::string(c.type) + (passphrase.empty() ? "" : " with a passphrase"));
      const GeneratedKey key =
          runUntilDone(generateSshKey(c.algorithm, "ada@desk", SecretText(passphrase)),
                       std::chrono::seconds(60));
      EXPECT_EQ(key.keyType, c.type);
      EXPECT_EQ(firstFields(key.publicKey, 1), c.type);
      EXPECT_TRUE(key.publicKey.ends_with(" ada@desk"));
      const std::string path = folder.file("key");
      std::ofstream(path, std::ios::trunc) << key.privateKey.view();
      ::chmod(path.c_str(), 0600);
      const std::string derived =
          outputOf("ssh-keygen -y -P '" + passphrase + "' -f " + path + " 2>/dev/null");
      EXPECT_EQ(firstFields(derived, 2), firstFields(key.publicKey, 2));
      std::ofstream(path + ".pub", std::ios::trunc) << key.publicKey << "\n";
      const std::string listed = firstFields(outputOf("ssh-keygen -l -f " + path + ".pub"), 2);
      EXPECT_EQ(listed.substr(listed.find(' ') + 1), key.fingerprint); // "256 SHA256:..."

      const Container container = containerOf(key.privateKey.view());
      EXPECT_EQ(container.cipher, passphrase.empty() ? "none" : "aes256-ctr");
      EXPECT_EQ(container.kdf, passphrase.empty() ? "none" : "bcrypt");
      EXPECT_EQ(container.section.size() % (passphrase.empty() ? 8 : 16), 0u);
      if (passphrase.empty()) {
        std::size_t at = 0;
        EXPECT_EQ(readUint32(container.section, at), readUint32(container.section, at));
      }
      // A passphrase key opens only with its passphrase.
      const auto opened = derivePublicKey(
          key.privateKey, "ada@desk",
          passphrase.empty() ? std::nullopt : std::optional(SecretText(passphrase)));
      EXPECT_EQ(opened, key.publicKey);
      if (!passphrase.empty()) {
        EXPECT_EQ(derivePublicKey(key.privateKey, "", std::nullopt), std::nullopt);
        EXPECT_EQ(derivePublicKey(key.privateKey, "", SecretText("wrong")), std::nullopt);
      }
    }
  }
}

// The key's text is made in place: no copy of it is freed unwiped on the way (a string that
// grows while the lines are appended leaves its earlier buffers behind).
TEST(KeyGenerationTest, NoCopyOfTheNewKeyIsLeftInFreedMemory) {
  if (!testing::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer";
  const std::vector<std::string> header{"-----BEGIN OPENSSH PRIVATE KEY-----"};
  for (const SshKeyAlgorithm algorithm : {SshKeyAlgorithm::rsa3072, SshKeyAlgorithm::ed25519}) {
    testing::FreedMemoryWatch watch(header);
    const GeneratedKey key =
        runUntilDone(generateSshKey(algorithm, "ada@desk", SecretText()), std::chrono::seconds(60));
    EXPECT_EQ(watch.sightings(), 0);
  }
}

TEST(KeyGenerationTest, PaddingCountsUpAndAnEmptyCommentLeavesTwoFields) {
  const GeneratedKey key = runUntilDone(generateSshKey(SshKeyAlgorithm::ed25519, "", SecretText()));
  EXPECT_EQ(firstFields(key.publicKey, 3), firstFields(key.publicKey, 2));
  EXPECT_EQ(key.publicKey.find(' ', key.publicKey.find(' ') + 1), std::string::npos);
  const Container container = containerOf(key.privateKey.view());
  // check x2 (8), type (4+11), public (4+32), private (4+64), comment (4+0): 131, padded to 136.
  ASSERT_EQ(container.section.size(), 136u);
  for (std::size_t i = 131; i < 136; ++i) EXPECT_EQ(container.section[i], i - 130);
}

} // namespace
} // namespace vesk
