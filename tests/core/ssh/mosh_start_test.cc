// What a Mosh start reads from mosh-server's answer, and how the client's address is chosen.
#include "app/core/failure.h"
#include "app/core/ssh/mosh_start.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(MoshStartTest, TheConnectLineIsFoundAmongOtherLines) {
  const std::string key = "N2x7citU5GY1J2/EKDqq+g";
  const struct {
    std::string answer;
    std::optional<int> port;
  } cases[] = {
      {"\r\n\r\nMOSH CONNECT 60001 " + key + "\r\n\r\nmosh-server (mosh 1.4.0)\r\n", 60001},
      {"Warning: SSH_CONNECTION not found\nMOSH CONNECT 60003 " + key + "extra", 60003},
      // A key too short, a port missing: not a connect line; the next good one counts.
      {"MOSH CONNECT 60001 abc\nMOSH CONNECT " + key + "\nMOSH CONNECT 60002 " + key, 60002},
      {"mosh-server: command not found", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<MoshServerInfo> info = parseMoshConnect(c.answer);
    ASSERT_EQ(info.has_value(), c.port.has_value()) << c.answer;
    if (!info) continue;
    EXPECT_EQ(info->port, *c.port);
    EXPECT_EQ(info->key.view(), key);
  }
}

TEST(MoshStartTest, NumericAddressesStayAndNamesBecomeIpv4First) {
  EXPECT_EQ(testing::runUntilDone(resolveForMosh("192.0.2.7")), "192.0.2.7");
  EXPECT_EQ(testing::runUntilDone(resolveForMosh("2001:db8::1")), "2001:db8::1");
  // Where "localhost" also has ::1, the IPv4 address is still the one taken.
  EXPECT_EQ(testing::runUntilDone(resolveForMosh("localhost")), "127.0.0.1");
  const std::optional<SshFailure> failure =
      testing::failureOf<SshFailure>(resolveForMosh("no-such-host.invalid"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Could not look up no-such-host.invalid.");
}

} // namespace
} // namespace vesk
