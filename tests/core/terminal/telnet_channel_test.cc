// The Telnet channel against a scripted server on loopback: the offers on the wire, answers to
// negotiation, data both ways with IAC escaping and the CR NUL rule, the server's close, and a
// refused connection.
#include "app/core/async/task_scope.h"
#include "app/core/terminal/telnet_channel.h"
#include "app/core/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/run_loop.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace vesk {
namespace {

using testing::runLoopUntil;

// A listening socket on a free loopback port, whose one connection the test scripts.
class ScriptedServer {
public:
  ScriptedServer() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener.get(), 1);
    socklen_t size = sizeof address;
    ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
  }
  int port() const { return m_port; }
  bool accept() {
    return runLoopUntil([&] {
      if (!m_client)
        m_client = UniqueFd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK));
      return static_cast<bool>(m_client);
    });
  }
  // Everything received until it holds count bytes.
  std::string receive(std::size_t count) {
    runLoopUntil([&] {
      if (m_received.size() >= count) return true;
      char buffer[4096];
      const ssize_t got = ::recv(m_client.get(), buffer, sizeof buffer, 0);
      if (got > 0) m_received.append(buffer, static_cast<std::size_t>(got));
      return m_received.size() >= count;
    });
    return std::exchange(m_received, {});
  }
  void send(const std::string& bytes) { ::send(m_client.get(), bytes.data(), bytes.size(), 0); }
  // Sends piece again and again, as fast as the channel takes it, never reading, until total
  // bytes went or until stop() holds.
  template <typename Stop> std::size_t flood(const std::string& piece, std::size_t total, Stop stop) {
    std::size_t sent = 0;
    runLoopUntil(
        [&] {
          const ssize_t took = ::send(m_client.get(), piece.data(), piece.size(), MSG_NOSIGNAL);
          if (took > 0) sent += static_cast<std::size_t>(took);
          return sent >= total || stop();
        },
        std::chrono::seconds(120));
    return sent;
  }
  void hangUp() { m_client = UniqueFd(); }

private:
  UniqueFd m_listener;
  UniqueFd m_client;
  int m_port = 0;
  std::string m_received;
};

std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (const int value : values) result += static_cast<char>(value);
  return result;
}

Task<ChannelEnd> endOf(TerminalChannel& channel) { co_return co_await channel.done(); }

// A real Telnet server (inetutils telnetd under socat, a connection each) on a free loopback
// port. Its sign-in asks for a name, then runs a shell.
class RealTelnetServer {
public:
  RealTelnetServer() {
    {
      ScriptedServer probe; // a free port, free again once it goes
      m_port = probe.port();
    }
    const std::string login = m_folder.file("login");
    std::ofstream(login) << "#!/bin/sh\nprintf 'login: '\nread name\necho \"welcome $name\"\n"
                            "exec /bin/sh -i\n";
    ::chmod(login.c_str(), 0755);
    testing::requireProgram("/usr/sbin/telnetd", "inetutils-telnetd");
    const std::string listen =
        "TCP-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr,fork";
    m_socat = std::make_unique<testing::ChildProcess>(std::vector<std::string>{
        "socat", listen, "EXEC:/usr/sbin/telnetd -E " + login + ",nofork"});
    EXPECT_TRUE(testing::waitFor([&] { return listening(); }));
  }
  int port() const { return m_port; }

private:
  bool listening() const {
    const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET,
                        .sin_port = htons(static_cast<uint16_t>(m_port)),
                        .sin_addr = {htonl(INADDR_LOOPBACK)}};
    return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  testing::TempDir m_folder;
  int m_port = 0;
  std::unique_ptr<testing::ChildProcess> m_socat;
};

TEST(TelnetChannelTest, SpeaksTelnetWithAScriptedServerUntilItCloses) {
  ScriptedServer server;
  std::unique_ptr<TelnetChannel> channel;
  TaskScope connecting;
  connecting.spawn([](int port, std::unique_ptr<TelnetChannel>& out) -> Task<void> {
    out = co_await TelnetChannel::connect("127.0.0.1", port, 80, 24);
  }(server.port(), channel));
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(runLoopUntil([&] { return channel != nullptr; }));
  EXPECT_EQ(server.receive(12),
            bytes({0xFF, 0xFB, 0x1F, 0xFF, 0xFB, 0x18, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00}));

  std::string output;
  channel->listen([&](std::string_view data) { output += data; }, {});
  server.send(bytes({0xFF, 0xFD, 0x1F}) + "login:\r" + bytes({0, 0xFF, 0xFF}));
  EXPECT_EQ(server.receive(9), bytes({0xFF, 0xFA, 0x1F, 0x00, 0x50, 0x00, 0x18, 0xFF, 0xF0}));
  EXPECT_TRUE(runLoopUntil([&] { return output == "login:\r\xff"; })) << output;
  channel->resize(100, 30, 0, 0);
  EXPECT_EQ(server.receive(9), bytes({0xFF, 0xFA, 0x1F, 0x00, 100, 0x00, 30, 0xFF, 0xF0}));
  channel->write("ls\xff\r");
  EXPECT_EQ(server.receive(5), "ls\xff\xff\r");

  server.hangUp();
  const ChannelEnd end = testing::runUntilDone(endOf(*channel));
  EXPECT_TRUE(end.clean);
  EXPECT_EQ(end.exitCode, std::nullopt);
}

TEST(TelnetChannelTest, ARealServerSignsInFollowsTheSizeAndEndsClean) {
  RealTelnetServer server;
  std::unique_ptr<TelnetChannel> channel =
      testing::runUntilDone(TelnetChannel::connect("127.0.0.1", server.port(), 80, 24));
  std::string output;
  channel->listen([&](std::string_view data) { output += data; }, {});
  const auto shows = [&](const std::string& text) {
    return runLoopUntil([&] { return output.find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("login: ")) << output;
  channel->write("ada\r");
  ASSERT_TRUE(shows("welcome ada")) << output;
  channel->write("stty size\r");
  EXPECT_TRUE(shows("24 80")) << output;
  channel->resize(100, 30, 0, 0);
  channel->write("stty size\r");
  EXPECT_TRUE(shows("30 100")) << output;
  // 0xFF typed reaches the shell, and 0xFF printed reaches the terminal.
  channel->write("echo '\xff' | od -An -tx1; printf 'got\\377\\n'\r");
  EXPECT_TRUE(shows("ff 0a")) << output;
  EXPECT_TRUE(shows("got\xff")) << output;
  channel->write("exit\r");
  const ChannelEnd end = testing::runUntilDone(endOf(*channel));
  EXPECT_TRUE(end.clean);
}

struct ConnectedTelnet {
  ConnectedTelnet() {
    connecting.spawn([](int port, std::unique_ptr<TelnetChannel>& out) -> Task<void> {
      out = co_await TelnetChannel::connect("127.0.0.1", port, 80, 24);
    }(server.port(), channel));
    EXPECT_TRUE(server.accept());
    EXPECT_TRUE(runLoopUntil([&] { return channel != nullptr; }));
    server.receive(12); // the offers
  }
  ScriptedServer server;
  std::unique_ptr<TelnetChannel> channel;
  TaskScope connecting;
};

// An attacker on the path can send what it likes: a subnegotiation that never ends must not
// grow memory, and answers asked for faster than they are read must not queue for ever.
TEST(TelnetChannelTest, AnUnendingSubnegotiationKeepsMemoryFlat) {
  ConnectedTelnet telnet;
  bool ended = false;
  telnet.channel->listen([](std::string_view) {}, [&] { ended = true; });
  const long before = testing::heapInUseKiB();
  constexpr std::size_t kFlood = 64 * 1024 * 1024;
  const std::string piece = bytes({0xFF, 0xFA, 0x18}) + std::string(256 * 1024 - 3, 'x');
  const std::string more(256 * 1024, 'x');
  std::size_t sent = telnet.server.flood(piece, piece.size(), [] { return false; });
  sent += telnet.server.flood(more, kFlood, [&] { return ended; });
  EXPECT_GE(sent, kFlood);
  EXPECT_FALSE(ended);
  EXPECT_LT(testing::heapInUseKiB() - before, 16 * 1024);
}

TEST(TelnetChannelTest, AServerThatAsksForAnswersWithoutReadingThemIsCutOff) {
  ConnectedTelnet telnet;
  std::optional<ChannelEnd> end;
  telnet.channel->listen([](std::string_view) {}, {});
  TaskScope watching;
  watching.spawn([](TerminalChannel& channel, std::optional<ChannelEnd>& out) -> Task<void> {
    out = co_await channel.done();
  }(*telnet.channel, end));
  telnet.server.send(bytes({0xFF, 0xFD, 0x18})); // DO TERMINAL-TYPE
  std::string asks;
  for (int i = 0; i < 10'000; ++i) asks += bytes({0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0});
  telnet.server.flood(asks, 256 * 1024 * 1024, [&] { return end.has_value(); });
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->clean);
  EXPECT_EQ(end->message, "The Telnet connection was lost.");
}

TEST(TelnetChannelTest, ARefusedConnectionSaysSo) {
  int port = 0;
  {
    ScriptedServer closed; // a port nobody listens on once it goes
    port = closed.port();
  }
  EXPECT_EQ(
      testing::failureMessageOf<TelnetFailure>(TelnetChannel::connect("127.0.0.1", port, 80, 24)),
      "127.0.0.1 refused the connection on port " + std::to_string(port) +
          ". Check that a Telnet server is running there.");
}

} // namespace
} // namespace vesk
