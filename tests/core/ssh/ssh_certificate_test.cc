// OpenSSH certificates made by ssh-keygen -s, read back.
#include "app/core/failure.h"
#include "app/core/ssh/ssh_certificate.h"
#include "app/core/ssh/ssh_keys.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Returns the message of the FormatFailure that the action throws, or an empty text when it throws
// nothing. An input that is wrongly accepted therefore fails the comparison, since the messages
// expected below are not empty. Any other exception passes through and fails the test.
std::string formatFailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatFailure& failure) {
    return failure.message();
  }
  return "";
}

TEST(SshCertificateTest, AUserCertificateIsReadFieldByField) {
  testing::TempDir keys;
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const testing::TestKey user = testing::makeKey(keys, "user", "rsa");
  const SshCertificateInfo info =
      parseCertificate(testing::certifyKey(user, ca, "-n ada,root -V 20200101:20300101"));
  EXPECT_EQ(info.type, "ssh-rsa-cert-v01@openssh.com");
  EXPECT_EQ(info.keyType(), "ssh-rsa");
  EXPECT_EQ(info.keyId, "id of the key");
  EXPECT_EQ(info.principals, (std::vector<std::string>{"ada", "root"}));
  EXPECT_EQ(info.signedBy, fingerprintOfPublicKey(ca.publicKey));
  // The blob in the certificate is the certified key itself, so its fingerprint is that of the
  // user's plain public key, while signedBy above is the CA's.
  EXPECT_EQ(fingerprintOfBlob(info.publicKey), fingerprintOfPublicKey(user.publicKey));
  ASSERT_TRUE(info.validBefore);
  // Years of 365 days fall short by the leap days: 55 of them after 1970 end in December 2024,
  // inside the validity, and the 61 below end in December 2030, past its end on 2030-01-01.
  EXPECT_FALSE(
      info.isExpired(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 55))));
  EXPECT_TRUE(
      info.isExpired(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 61))));
}

TEST(SshCertificateTest, ForeverAndAnyUser) {
  testing::TempDir keys;
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const testing::TestKey user = testing::makeKey(keys, "user", "ecdsa");
  const SshCertificateInfo info = parseCertificate(testing::certifyKey(user, ca, ""));
  // Without -V the certificate has no end, which must come back as no value rather than as a date,
  // so even a century from now it is not expired.
  EXPECT_EQ(info.validBefore, std::nullopt);
  EXPECT_FALSE(
      info.isExpired(std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 100)));
  EXPECT_TRUE(info.principals.empty());
}

TEST(SshCertificateTest, WhatIsNotAUserCertificateIsNamed) {
  testing::TempDir keys;
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const testing::TestKey host = testing::makeKey(keys, "host", "ed25519");
  const testing::TestKey user = testing::makeKey(keys, "user", "ed25519");
  const std::string good = testing::certifyKey(user, ca, "-n ada");
  std::string truncated = good;
  // One character less inside the base64 text shifts all that follows by six bits. The type before
  // the space stays intact, so the line still passes as a certificate and fails only when its blob
  // is read.
  truncated.erase(good.find(' ') + 40, 1);
  struct Case {
    std::string line;
    std::string message;
  };
  // The order of the checks shows in the messages: a line with a certificate type but a damaged
  // blob "could not be read", while a plain public key, or a type with no blob after it, is "not
  // an SSH certificate".
  for (const Case& c : {
           Case{testing::certifyKey(host, ca, "-h"),
                "This is a host certificate. Signing in needs a user certificate."},
           Case{
               truncated,
               "This certificate could not be read. Paste the whole line from the -cert.pub file."},
           Case{
               good.substr(0, good.size() / 2),
               "This certificate could not be read. Paste the whole line from the -cert.pub file."},
           Case{user.publicKey, "This is not an SSH certificate. Certificate lines start with a "
                                "type ending in -cert-v01@openssh.com."},
           Case{"ssh-ed25519-cert-v01@openssh.com",
                "This is not an SSH certificate. Certificate lines start with a type ending in "
                "-cert-v01@openssh.com."},
       }) {
    EXPECT_EQ(formatFailureOf([&] { parseCertificate(c.line); }), c.message) << c.line;
  }
}

TEST(SshCertificateTest, ACertificatePairsOnlyWithItsOwnKey) {
  testing::TempDir keys;
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const testing::TestKey mine = testing::makeKey(keys, "mine", "ed25519");
  const testing::TestKey other = testing::makeKey(keys, "other", "ed25519");
  EXPECT_TRUE(withCertificate(SecretText(mine.privateKey), std::nullopt,
                              testing::certifyKey(mine, ca, "-n ada")));
  // The same CA signed both certificates, so only the certified key can tell them apart. The
  // message names the certificate's key first and the private key second.
  EXPECT_EQ(formatFailureOf([&] {
              withCertificate(SecretText(mine.privateKey), std::nullopt,
                              testing::certifyKey(other, ca, "-n ada"));
            }),
            "This certificate was issued for a different key (" +
                *fingerprintOfPublicKey(other.publicKey) + "), not this one (" +
                *fingerprintOfPublicKey(mine.publicKey) +
                "). Pair it with the key it was made for.");
}

} // namespace
} // namespace vesk
