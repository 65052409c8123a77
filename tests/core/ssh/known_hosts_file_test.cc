// Reading known_hosts files: names, ports and fingerprints.
#include "app/core/ssh/known_hosts_file.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// An Ed25519 key and its fingerprint as `ssh-keygen -lf` prints it.
constexpr char kKey[] = "AAAAC3NzaC1lZDI1NTE5AAAAIPZ/SGQsYpig5ZJnvPOn1JP40rSu/VgHMs71LyVvW/Wx";
constexpr char kFingerprint[] = "SHA256:kNq/qkp4DJ6m5yQO4kdHBvMjbU7VWzeexFkS/te0Zr8";

TEST(KnownHostsFileTest, NamesPortsAndKeys) {
  const std::string text =
      std::string("# a comment\n\n") + "[db.example]:2222,192.0.2.7 ssh-ed25519 " + kKey + "\n" +
      "|1|c2FsdA==|aGFzaA== ssh-ed25519 " + kKey + "\n" + "@cert-authority *.example ssh-ed25519 " +
      kKey + "\n" + "!bad,*.wild,good ssh-ed25519 " + kKey + " comment\r\n" +
      "truncated ssh-ed25519 AAAAC3Nza\n" + "short ssh-ed25519\n" +
      // Decodes, but the key stops short of its 32 bytes.
      "cut ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPZ/SGQsYpig5ZJnvPOn1JP4\n" + "mistyped ssh-rsa " +
      kKey + "\n" + "caf\xc3 ssh-ed25519 " + kKey + "\n" + "[broken:22 ssh-ed25519 " + kKey + "\n" +
      "[v6::1] ssh-ed25519 " + kKey;
  const std::vector<KnownHostEntry> entries = parseKnownHosts(text);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].host, "db.example");
  EXPECT_EQ(entries[0].port, 2222);
  EXPECT_EQ(entries[0].keyType, "ssh-ed25519");
  EXPECT_EQ(entries[1].host, "192.0.2.7");
  EXPECT_EQ(entries[1].port, 22);
  EXPECT_EQ(entries[2].host, "good");
  EXPECT_EQ(entries[3].host, "v6::1");
  EXPECT_EQ(entries[3].port, 22);
  for (const KnownHostEntry& entry : entries) EXPECT_EQ(entry.fingerprint, kFingerprint);
}

} // namespace
} // namespace vesk
