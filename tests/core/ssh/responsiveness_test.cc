// The loop keeps turning while connections wait and while a large output streams in: a 100 ms
// timer is never late by more than 50 ms.
#include "app/core/failure.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_agent.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/ssh_agent.h"
#include "tests/support/sshd.h"
#include "tests/support/tick_watch.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;
using testing::runUntilDone;
using testing::TickWatch;

std::int64_t fixedNow() { return 1'700'000'000'000; }

// A TCP listener that takes connections into its backlog and never says a word.
class SilentListener {
public:
  SilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd.get(), 4);
    socklen_t length = sizeof address;
    ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  int port() const { return m_port; }

private:
  UniqueFd m_fd;
  int m_port = 0;
};

SshConnectRequest requestTo(const std::string& user, int port, const std::string& privateKey,
                            const std::string& fingerprint) {
  SshConnectRequest request = testing::pinnedRequest(port, user, fingerprint);
  request.credentials.privateKey = SecretText(privateKey);
  return request;
}

TEST(ResponsivenessTest, AConnectToAServerThatNeverAnswersLeavesTheLoopFree) {
  SilentListener silent;
  SshService service(fixedNow, SshLimits{.signIn = std::chrono::milliseconds(1500)});
  TickWatch watch;
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(
                service.connect(requestTo("nobody", silent.port(), "", ""))),
            "The server stopped responding during sign in.");
  EXPECT_GE(watch.ticks(), 12);
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
}

// A key protected with many rounds takes a second or more to open: that happens once per connect
// and away from the loop, certificate and forwarding agent included.
TEST(ResponsivenessTest, AKeyWithManyRoundsOpensWithoutHoldingTheLoop) {
  ::unsetenv("SSH_AUTH_SOCK"); // forwarding is then served by the app's own agent
  testing::TempDir keys;
  testing::Sshd sshd;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519", "openssh", "phrase", 100);
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  sshd.authorize(key.publicKey);
  SshConnectRequest request =
      requestTo(sshd.user(), sshd.port(), key.privateKey, sshd.hostKeyFingerprint());
  request.credentials.passphrase = SecretText("phrase");
  request.credentials.certificate = testing::certifyKey(key, ca, "-n " + sshd.user());
  request.options.forwardAgent = true;
  SshService service(fixedNow);
  TickWatch watch;
  auto connection = runUntilDone(service.connect(std::move(request)), std::chrono::seconds(60));
  ASSERT_TRUE(connection);
  testing::runLoopUntil([] { return false; }, std::chrono::milliseconds(250)); // a tick after it
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
}

TEST(ResponsivenessTest, A256MiBOutputStreamsWithoutHoldingTheLoop) {
  testing::TempDir keys;
  testing::Sshd sshd;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519");
  sshd.authorize(key.publicKey);
  SshService service(fixedNow);
  auto connection = runUntilDone(service.connect(
      requestTo(sshd.user(), sshd.port(), key.privateKey, sshd.hostKeyFingerprint())));
  auto command = runUntilDone(connection->exec("head -c 268435456 /dev/zero"));
  std::size_t received = 0;
  command->listen([&](std::string_view bytes) { received += bytes.size(); }, [] {});
  TickWatch watch;
  auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
    co_return co_await channel.done();
  };
  EXPECT_EQ(runUntilDone(end(*command), std::chrono::seconds(100)),
            (ChannelEnd{.clean = true, .exitCode = 0}));
  EXPECT_EQ(received, 268435456u);
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
}

// A go-between in front of a real agent that answers sign requests late, or never: a
// confirmation left open, a hardware key waiting for a touch.
class SlowSigningAgent {
public:
  SlowSigningAgent(std::string realAgent, std::optional<std::chrono::milliseconds> delay)
      : m_agent([realAgent = std::move(realAgent), delay](int client) {
          testing::passOn(client, realAgent, [&](std::string& request) {
            if (request[4] != 13) return true; // not a sign request
            if (!delay) {
              testing::receiveExactly(client, 1); // until the client goes
              return false;
            }
            std::this_thread::sleep_for(*delay);
            return true;
          });
        }) {
    g_setenv("SSH_AUTH_SOCK", m_agent.path().c_str(), TRUE);
  }

private:
  testing::ScriptedAgent m_agent;
};

// A host that lets in the key held by a real ssh-agent, and a request to sign in with that agent.
struct AgentSignIn {
  AgentSignIn() {
    agent.add(key);
    sshd.authorize(key.publicKey);
    request.credentials.useAgent = true;
  }
  testing::TempDir keys;
  testing::Sshd sshd;
  testing::SshAgent agent;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519");
  SshConnectRequest request = testing::pinnedRequest(sshd);
};

TEST(ResponsivenessTest, AnAgentThatTakesItsTimeToSignLeavesTheLoopFree) {
  AgentSignIn host;
  SlowSigningAgent slow(host.agent.path(), std::chrono::seconds(2));
  SshService service(fixedNow);
  TickWatch watch;
  auto connection = runUntilDone(service.connect(host.request));
  ASSERT_TRUE(connection);
  EXPECT_GE(watch.ticks(), 18);
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
}

TEST(ResponsivenessTest, AnAgentThatNeverSignsEndsTheSignInAtItsLimit) {
  AgentSignIn host;
  SlowSigningAgent silent(host.agent.path(), std::nullopt);
  SshService service(fixedNow, SshLimits{.signIn = std::chrono::seconds(3)});
  // This program's threads but GLib's pool, whose idle threads linger by design.
  const auto threads = [] {
    int count = 0;
    for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
      std::string name;
      std::getline(std::ifstream(thread.path() / "comm"), name);
      count += name != "pool";
    }
    return count;
  };
  const auto threadsBefore = threads();
  TickWatch watch;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(host.request)),
            "The server stopped responding during sign in.");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
  // The threads that waited for the agent (libssh's call and the relay) end with the attempt.
  EXPECT_TRUE(
      testing::runLoopUntil([&] { return threads() <= threadsBefore; }, std::chrono::seconds(2)));
  // The same service signs in again once the agent answers.
  const SlowSigningAgent prompt(host.agent.path(), std::chrono::milliseconds(0));
  EXPECT_TRUE(runUntilDone(service.connect(host.request)));
}

// The host's agent requests while the agent here cannot take a connection (its queue is full
// and it accepts nobody): refused at once, never waited for on the loop.
TEST(ResponsivenessTest, ForwardedAgentRequestsToABusyAgentAreRefusedWithoutHoldingTheLoop) {
  testing::TempDir keys;
  testing::Sshd sshd;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519");
  sshd.authorize(key.publicKey);
  testing::BusyAgentSocket busy; // its one free place goes to the app's own agent client
  g_setenv("SSH_AUTH_SOCK", busy.path().c_str(), TRUE);
  SshConnectRequest request =
      requestTo(sshd.user(), sshd.port(), key.privateKey, sshd.hostKeyFingerprint());
  request.options.forwardAgent = true;
  SshService service(fixedNow);
  auto connection = runUntilDone(service.connect(request));
  busy.fill();
  auto shell = runUntilDone(connection->shell(200, 24, {}));
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  TickWatch watch;
  shell->write("for i in 1 2 3; do ssh-add -l; done; echo listed-$((1 + 1))\n");
  EXPECT_TRUE(testing::runLoopUntil([&] { return screen.find("listed-2") != std::string::npos; }));
  EXPECT_LE(watch.longestGap(), std::chrono::milliseconds(150));
}

} // namespace
} // namespace vesk
