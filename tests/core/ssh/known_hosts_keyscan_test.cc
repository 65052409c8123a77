// known_hosts files as OpenSSH's own tools write them, read back with their fingerprints.
#include "app/core/ssh/known_hosts_file.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace vesk {
namespace {

using testing::ChildProcess;

std::string outputOf(const std::vector<std::string>& argv) {
  ChildProcess program(argv, {.captureOutput = true, .silenceErrors = true});
  std::string text;
  for (std::string line = program.readLine(); !line.empty(); line = program.readLine()) {
    text += line + "\n";
  }
  return text;
}

std::string fileText(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The "SHA256:..." fingerprints `ssh-keygen -lf` prints for a file.
std::multiset<std::string> fingerprintsByOpenSsh(const std::string& path) {
  std::multiset<std::string> fingerprints;
  std::istringstream lines(outputOf({"ssh-keygen", "-l", "-f", path}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    fingerprints.insert(fingerprint);
  }
  return fingerprints;
}

TEST(KnownHostsKeyscanTest, ScannedAndHashedFilesGiveOpenSshsFingerprints) {
  testing::requireProgram("ssh-keyscan", "openssh-client");
  testing::TempDir folder;
  const testing::TestKey ecdsa = testing::makeKey(folder, "host_ecdsa", "ecdsa");
  const testing::TestKey rsa = testing::makeKey(folder, "host_rsa", "rsa");
  testing::Sshd sshd({"HostKey " + ecdsa.path, "HostKey " + rsa.path});
  const std::string port = std::to_string(sshd.port());
  const std::string scanned = outputOf({"ssh-keyscan", "-p", port, "127.0.0.1"});
  const std::string plain = folder.file("known_hosts");
  std::ofstream(plain) << scanned;

  const std::vector<KnownHostEntry> entries = parseKnownHosts(scanned);
  std::set<std::string> types;
  std::multiset<std::string> fingerprints;
  for (const KnownHostEntry& entry : entries) {
    EXPECT_EQ(entry.host, "127.0.0.1");
    EXPECT_EQ(entry.port, sshd.port());
    types.insert(entry.keyType);
    fingerprints.insert(entry.fingerprint);
  }
  EXPECT_EQ(types, (std::set<std::string>{"ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"}));
  EXPECT_EQ(fingerprints, fingerprintsByOpenSsh(plain));
  EXPECT_TRUE(fingerprints.contains(sshd.hostKeyFingerprint()));

  outputOf({"ssh-keygen", "-H", "-f", plain});
  const std::vector<KnownHostEntry> hashed = parseKnownHosts(fileText(plain));
  ASSERT_EQ(hashed.size(), entries.size());
  std::multiset<std::string> hashedFingerprints;
  for (const KnownHostEntry& entry : hashed) {
    ASSERT_TRUE(entry.hashed) << "the names are hashed now";
    EXPECT_TRUE(hashedNameMatches(*entry.hashed, "127.0.0.1", sshd.port()));
    EXPECT_FALSE(hashedNameMatches(*entry.hashed, "127.0.0.1", 22));
    EXPECT_FALSE(hashedNameMatches(*entry.hashed, "127.0.0.2", sshd.port()));
    hashedFingerprints.insert(entry.fingerprint);
  }
  EXPECT_EQ(hashedFingerprints, fingerprintsByOpenSsh(plain));
}

} // namespace
} // namespace vesk
