// What a command on a host prints is read up to a cap, however long it goes on: a mosh-server
// that prints without end fails at once with the end of what it said, not at the time limit.
#include "app/core/failure.h"
#include "app/core/ssh/mosh_start.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(CommandOutputTest, AServerThatPrintsWithoutEndIsReadUpToTheCap) {
  testing::KeyedSshd server;
  SshService service{[] { return std::int64_t{1'700'000'000'000}; }};
  SshConnectRequest request = testing::pinnedRequest(server.sshd());
  request.credentials.privateKey = SecretText(server.key().privateKey);
  std::unique_ptr<SshConnection> connection = testing::runUntilDone(service.connect(request));
  // "yes --" prints the rest of the start line for ever.
  const auto start = std::chrono::steady_clock::now();
  const std::optional<SshFailure> failure = testing::failureOf<SshFailure>(
      startMoshServer(*connection, "yes --", std::chrono::milliseconds(15s)));
  ASSERT_TRUE(failure);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(failure->message(), "mosh-server did not start.");
  EXPECT_LE(failure->detail().size(), 2048u);
  EXPECT_NE(failure->detail().find("new -s -c 256"), std::string::npos) << failure->detail();
  connection->close();
}

} // namespace
} // namespace vesk
