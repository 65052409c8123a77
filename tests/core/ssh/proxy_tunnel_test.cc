// Proxy handshakes against scripted fake proxies (every reply the Part names) and, end to end,
// SSH sessions through real SOCKS5 and HTTP proxies.
#include "app/core/crypto/base64.h"
#include "app/core/failure.h"
#include "app/core/ssh/proxy_tunnel.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/freed_memory.h"
#include "tests/support/proxies.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <fstream>
#include <mutex>

namespace vesk {
namespace {

using testing::receiveExactly;
using testing::receiveUntil;
using testing::runUntilDone;
using testing::sendAll;

constexpr char kBanner[] = "SSH-2.0-Scripted\r\n";

// What the fake proxy received, read once the client is done.
struct Heard {
  std::mutex lock;
  std::string bytes;
  void add(const std::string& more) {
    std::lock_guard guard(lock);
    bytes += more;
  }
  std::string all() {
    std::lock_guard guard(lock);
    return bytes;
  }
};

ProxyTarget targetVia(ProxyKind kind, int proxyPort, const std::string& host = "db.example.com") {
  return ProxyTarget{.kind = kind,
                     .proxyHost = "127.0.0.1",
                     .proxyPort = proxyPort,
                     .targetHost = host,
                     .targetPort = 2222};
}

// A SOCKS5 proxy's answer to a connect request: reads the request, sends reply.
void socksConnect(int fd, const std::string& reply, Heard* heard = nullptr) {
  std::string request = receiveExactly(fd, 4);
  if (request.size() == 4) {
    const char type = request[3];
    const std::size_t length = type == '\x01' ? 4 : type == '\x04' ? 16 : 0;
    if (type == '\x03') {
      const std::string size = receiveExactly(fd, 1);
      request += size + receiveExactly(fd, static_cast<unsigned char>(size[0]));
    } else {
      request += receiveExactly(fd, length);
    }
    request += receiveExactly(fd, 2);
  }
  if (heard) heard->add(request);
  sendAll(fd, reply);
}

// A SOCKS5 proxy that takes no sign-in and answers the connect request with reply.
void socksAnswering(int fd, const std::string& reply, Heard* heard = nullptr) {
  const std::string greeting = receiveExactly(fd, 3);
  if (heard) heard->add(greeting);
  sendAll(fd, std::string("\x05\x00", 2));
  socksConnect(fd, reply, heard);
}

// The first bytes waiting on a socket the tunnel gave back.
std::string firstBytesOf(const UniqueFd& socket, std::size_t count) {
  std::string bytes;
  testing::runLoopUntil([&] {
    char buffer[64];
    const ssize_t got =
        ::recv(socket.get(), buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes.size() >= count;
  });
  return bytes;
}

TEST(ProxyTunnelTest, Socks5ReplyCodesAreNamed) {
  const std::string to = "db.example.com:2222";
  const std::vector<std::pair<int, std::string>> cases{
      {1, "The proxy failed while connecting to " + to + "."},
      {2, "The proxy does not allow connections to " + to + "."},
      {3, "The proxy cannot reach the network db.example.com is on."},
      {4, "The proxy cannot reach db.example.com."},
      {5, "The proxy refused the connection to " + to + "."},
      {6, "The connection to " + to + " through the proxy timed out."},
      {7, "The proxy does not support opening connections."},
      {8, "The proxy does not accept this kind of address for db.example.com."},
      {9, "The proxy could not connect to " + to + "."}};
  for (const auto& [code, message] : cases) {
    std::string reply("\x05\x00\x00\x01\0\0\0\0\0\0", 10);
    reply[1] = static_cast<char>(code);
    testing::ScriptedTcpServer proxy([&reply](int fd) { socksAnswering(fd, reply); });
    const auto failure = testing::failureOf<ProxyFailure>(
        connectThroughProxy(targetVia(ProxyKind::socks5, proxy.port())));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), message);
    EXPECT_EQ(failure->detail(), "SOCKS5 reply " + std::to_string(code));
  }
}

TEST(ProxyTunnelTest, Socks5SignInChoices) {
  struct Case {
    std::string methodAnswer;
    std::optional<std::string> username;
    std::string message;
  };
  for (const Case& c : {
           Case{std::string("\x05\xff", 2), std::nullopt,
                "The proxy asks for a sign in method other than a username and password, which is "
                "not supported."},
           Case{std::string("\x05\x02", 2), std::nullopt,
                "The proxy needs a username and password."},
           Case{std::string("\x04\x00", 2), std::nullopt,
                "The proxy did not answer like a SOCKS5 proxy."},
       }) {
    testing::ScriptedTcpServer proxy([&c](int fd) {
      receiveExactly(fd, 3);
      sendAll(fd, c.methodAnswer);
    });
    ProxyTarget target = targetVia(ProxyKind::socks5, proxy.port());
    target.username = c.username;
    EXPECT_EQ(testing::failureMessageOf<ProxyFailure>(connectThroughProxy(std::move(target))),
              c.message);
  }
}

TEST(ProxyTunnelTest, Socks5UsernameAndPasswordGoAsRfc1929Says) {
  for (const bool accepted : {true, false}) {
    Heard heard;
    testing::ScriptedTcpServer proxy([&heard, accepted](int fd) {
      heard.add(receiveExactly(fd, 4)); // 05 02 00 02
      sendAll(fd, std::string("\x05\x02", 2));
      heard.add(receiveExactly(fd, 1 + 1 + 3 + 1 + 6));
      sendAll(fd, accepted ? std::string("\x01\x00", 2) : std::string("\x01\x01", 2));
      if (accepted) socksConnect(fd, std::string("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
    });
    ProxyTarget target = targetVia(ProxyKind::socks5, proxy.port(), "10.1.2.3");
    target.username = "ada";
    target.password = SecretText("s3cret");
    if (accepted) {
      runUntilDone(connectThroughProxy(std::move(target)));
      EXPECT_EQ(heard.all().substr(0, 15), std::string("\x05\x02\x00\x02\x01\x03"
                                                       "ada\x06s3cret",
                                                       15));
    } else {
      EXPECT_EQ(testing::failureMessageOf<ProxyFailure>(connectThroughProxy(std::move(target))),
                "The proxy refused that username and password.");
    }
  }
}

TEST(ProxyTunnelTest, Socks5Addresses) {
  // An IPv6 literal goes as type 04 and its 16 bytes.
  Heard heard;
  {
    testing::ScriptedTcpServer proxy([&heard](int fd) {
      socksAnswering(fd, std::string("\x05\x00\x00\x01\0\0\0\0\0\0", 10), &heard);
    });
    runUntilDone(connectThroughProxy(targetVia(ProxyKind::socks5, proxy.port(), "2001:db8::7")));
  }
  const std::string request = heard.all().substr(3);
  EXPECT_EQ(request.substr(0, 4), std::string("\x05\x01\x00\x04", 4));
  EXPECT_EQ(request.substr(4, 16), std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x07", 16));
  EXPECT_EQ(request.substr(20), std::string("\x08\xae", 2)); // 2222

  // A name longer than 255 bytes is refused before anything is sent.
  Heard nothing;
  {
    testing::ScriptedTcpServer proxy([&nothing](int fd) { nothing.add(receiveExactly(fd, 1)); });
    EXPECT_EQ(testing::failureMessageOf<ProxyFailure>(connectThroughProxy(
                  targetVia(ProxyKind::socks5, proxy.port(), std::string(300, 'a')))),
              "The host name " + std::string(300, 'a') + " is too long for a SOCKS5 proxy.");
  }
  EXPECT_EQ(nothing.all(), "");
}

TEST(ProxyTunnelTest, TheBytesAfterAReplyAreLeftForSsh) {
  // SOCKS5 with a bound address of type 03 and length 10, the banner in the same packet.
  testing::ScriptedTcpServer socks([](int fd) {
    socksAnswering(fd, std::string("\x05\x00\x00\x03\x0a"
                                   "0123456789\x00\x16",
                                   17) +
                           kBanner);
  });
  const UniqueFd first =
      runUntilDone(connectThroughProxy(targetVia(ProxyKind::socks5, socks.port())));
  EXPECT_EQ(firstBytesOf(first, sizeof kBanner - 1), kBanner);

  // HTTP/1.0 200 with the banner in the same packet.
  testing::ScriptedTcpServer http([](int fd) {
    receiveUntil(fd, "\r\n\r\n");
    sendAll(fd, std::string("HTTP/1.0 200 Connection established\r\nVia: test\r\n\r\n") + kBanner);
  });
  const UniqueFd second =
      runUntilDone(connectThroughProxy(targetVia(ProxyKind::http, http.port())));
  EXPECT_EQ(firstBytesOf(second, sizeof kBanner - 1), kBanner);
}

TEST(ProxyTunnelTest, HttpRequestsAndRefusals) {
  struct Case {
    std::string target;
    std::optional<std::string> username;
    std::string answer;
    std::string message;
    std::string detail;
  };
  const std::string to = "db.example.com:2222";
  for (const Case& c : {
           Case{"db.example.com", std::nullopt,
                "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
                "The proxy needs a username and password.", "407 Proxy Authentication Required"},
           Case{"db.example.com", "ada", "HTTP/1.1 407 Proxy Authentication Required \r\n\r\n",
                "The proxy refused that username and password.",
                "407 Proxy Authentication Required"},
           Case{"db.example.com", std::nullopt, "HTTP/1.1 403 Forbidden\r\n\r\n",
                "The proxy does not allow connections to " + to + ".", "403 Forbidden"},
           Case{"db.example.com", std::nullopt, "HTTP/1.1 504\r\n\r\n",
                "The proxy could not reach " + to + ".", "504"},
           Case{"2001:db8::7", std::nullopt, "HTTP/1.1 500 Oops\r\n\r\n",
                "The proxy refused the connection to 2001:db8::7:2222.", "500 Oops"},
           Case{"db.example.com", std::nullopt, "SSH-2.0-OpenSSH_9.2\r\n\r\n",
                "The proxy did not answer like an HTTP proxy.", ""},
           Case{"db.example.com", std::nullopt, std::string(70000, 'x'),
                "The proxy sent an oversized reply.", ""},
           Case{"db.example.com", std::nullopt, "HTTP/1.1 200 OK\r\n",
                "The proxy closed the connection.", ""},
       }) {
    Heard heard;
    testing::ScriptedTcpServer proxy([&c, &heard](int fd) {
      heard.add(receiveUntil(fd, "\r\n\r\n"));
      sendAll(fd, c.answer);
    });
    ProxyTarget target = targetVia(ProxyKind::http, proxy.port(), c.target);
    target.username = c.username;
    target.password = SecretText("pw");
    const auto failure = testing::failureOf<ProxyFailure>(connectThroughProxy(std::move(target)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), c.message);
    EXPECT_EQ(failure->detail(), c.detail);
    const std::string authority =
        c.target.find(':') != std::string::npos ? "[" + c.target + "]:2222" : c.target + ":2222";
    std::string expected = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (c.username) expected += "Proxy-Authorization: Basic YWRhOnB3\r\n"; // ada:pw
    EXPECT_EQ(heard.all(), expected + "\r\n");
  }
}

TEST(ProxyTunnelTest, AProxyThatNeverAnswersRunsOutOfTime) {
  testing::ScriptedTcpServer proxy([](int fd) { receiveExactly(fd, 1000); });
  EXPECT_EQ(testing::failureMessageOf<ProxyFailure>(
                connectThroughProxy(targetVia(ProxyKind::socks5, proxy.port()),
                                    ProxyLimits{.handshake = std::chrono::milliseconds(500)})),
            "The proxy at 127.0.0.1:" + std::to_string(proxy.port()) + " did not answer in time.");
  const int closed = testing::freeLoopbackPort();
  const auto failure =
      testing::failureOf<ProxyFailure>(connectThroughProxy(targetVia(ProxyKind::http, closed)));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(),
            "No route to the proxy at 127.0.0.1:" + std::to_string(closed) + ".");
  EXPECT_FALSE(failure->detail().empty());
}

TEST(ProxyTunnelTest, SshSessionsGoThroughRealProxies) {
  testing::TempDir keys;
  testing::Sshd sshd;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519");
  sshd.authorize(key.publicKey);
  SshService service([] { return std::int64_t(0); });
  for (const auto kind : {testing::RealProxy::Kind::socks5, testing::RealProxy::Kind::http}) {
    const bool socks = kind == testing::RealProxy::Kind::socks5;
    SCOPED_TRACE(socks ? "SOCKS5" : "HTTP");
    const std::string password = "s3cret-horse-battery"; // longer than a string keeps inline
    testing::RealProxy proxy(kind, "ada", password);
    SshConnectRequest request{.host = "127.0.0.1", .port = sshd.port()};
    request.credentials.username = sshd.user();
    request.credentials.privateKey = SecretText(key.privateKey);
    request.knownHosts = {{KnownHostPayload::keyFor("127.0.0.1", sshd.port()),
                           KnownHostPayload{.hostname = "127.0.0.1",
                                            .port = sshd.port(),
                                            .fingerprint = sshd.hostKeyFingerprint()}}};
    request.options.proxy = HostProxy{.kind = socks ? HostProxyKind::socks5 : HostProxyKind::http,
                                      .host = "127.0.0.1",
                                      .port = proxy.port(),
                                      .username = "ada",
                                      .password = SecretText(password)};
    // The password, and its Basic form, are never freed unwiped on the way.
    const std::string basic = "ada:" + password;
    const std::vector<std::string> secrets{
        password,
        toBase64(std::span(reinterpret_cast<const std::uint8_t*>(basic.data()), basic.size()))};
    auto watch = std::make_unique<testing::FreedMemoryWatch>(secrets);
    auto connection = runUntilDone(service.connect(request));
    if (testing::FreedMemoryWatch::available()) {
      EXPECT_EQ(watch->sightings(), 0);
    }
    watch.reset();
    auto command = runUntilDone(connection->exec("echo through the proxy"));
    std::string output;
    command->listen([&](std::string_view bytes) { output.append(bytes); }, [] {});
    auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
      co_return co_await channel.done();
    };
    EXPECT_EQ(runUntilDone(end(*command)).exitCode, 0);
    EXPECT_EQ(output, "through the proxy\n");

    if (socks) {
      request.options.proxy.password = SecretText("wrong");
      EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(request)),
                "The proxy refused that username and password.");
    } else { // tinyproxy answers a wrong password with 401, and no credentials with 407
      request.options.proxy.username.clear();
      EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(request)),
                "The proxy needs a username and password.");
    }
  }
}

} // namespace
} // namespace vesk
