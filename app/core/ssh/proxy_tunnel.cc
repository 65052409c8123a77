/*
 * Connects to a proxy and has it open a connection onward, so that the returned socket then leads
 * to the target. connectThroughProxy dials and keeps ownership of the descriptor, while handshake
 * borrows it for a SocketReader and converse picks SOCKS5 or HTTP CONNECT. Each exchange has to
 * consume the proxy's reply completely, because whatever follows it on the socket belongs to the
 * target. Failures leave as ProxyFailure with a sentence to show: handshake translates a closed
 * connection or an oversized reply, and connectThroughProxy translates timeouts and other errors.
 */
#include "app/core/ssh/proxy_tunnel.h"

#include "app/core/async/with_timeout.h"
#include "app/core/failure.h"
#include "app/core/ssh/socket_reader.h"
#include "app/core/net/tcp_dial.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vesk {
namespace {

// Bounds the HTTP reply header, so that a proxy which does not send the closing blank line cannot
// make it grow without end.
constexpr std::size_t kMaxHttpReply = 65536;

std::string targetLabel(const ProxyTarget& target) {
  return target.targetHost + ":" + std::to_string(target.targetPort);
}

// Codes 1 to 8 are the failures SOCKS5 defines; the default covers a proxy that sends some other
// number.
std::string socksReplyMessage(int code, const ProxyTarget& target) {
  const std::string to = targetLabel(target);
  switch (code) {
  case 1: return "The proxy failed while connecting to " + to + ".";
  case 2: return "The proxy does not allow connections to " + to + ".";
  case 3: return "The proxy cannot reach the network " + target.targetHost + " is on.";
  case 4: return "The proxy cannot reach " + target.targetHost + ".";
  case 5: return "The proxy refused the connection to " + to + ".";
  case 6: return "The connection to " + to + " through the proxy timed out.";
  case 7: return "The proxy does not support opening connections.";
  case 8: return "The proxy does not accept this kind of address for " + target.targetHost + ".";
  default: return "The proxy could not connect to " + to + ".";
  }
}

// The address part of a SOCKS5 request: a numeric address as such, else the name.
std::string socksAddress(const std::string& host) {
  // Large enough for either kind: inet_pton writes 4 bytes for IPv4 and 16 for IPv6. A type byte
  // goes in front of them.
  unsigned char raw[16];
  if (::inet_pton(AF_INET, host.c_str(), raw) == 1) {
    return std::string("\x01", 1) + std::string(reinterpret_cast<char*>(raw), 4);
  }
  if (::inet_pton(AF_INET6, host.c_str(), raw) == 1) {
    return std::string("\x04", 1) + std::string(reinterpret_cast<char*>(raw), 16);
  }
  // The length travels in a single byte. The name "example.org" becomes 03, 0B and its eleven
  // letters.
  if (host.size() > 255) {
    throw ProxyFailure("The host name " + host + " is too long for a SOCKS5 proxy.");
  }
  return std::string("\x03", 1) + static_cast<char>(host.size()) + host;
}

[[noreturn]] void notSocks() { throw ProxyFailure("The proxy did not answer like a SOCKS5 proxy."); }

Task<void> socks5Handshake(SocketReader& socket, const ProxyTarget& target, bool signIn) {
  const std::string address = socksAddress(target.targetHost); // checked before anything is sent
  // Named before the co_await: g++ 12 mishandles temporaries made inside one.
  std::string greeting =
      signIn ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  // The greeting holds the version, the number of methods and the methods: 0 for no sign in, 2 for
  // username and password, which is offered only with a username at hand. The strings are built
  // with explicit lengths because they contain zero bytes, at which a plain literal would end.
  co_await socket.write(std::move(greeting));
  const std::string chosen = co_await socket.read(2);
  if (chosen[0] != '\x05') notSocks();
  if (chosen[1] == '\x02') {
    // Catches a proxy that picks the password method although it was not offered.
    if (!signIn) throw ProxyFailure("The proxy needs a username and password.");
    // username has a value here, as handshake sets signIn only for one that is present and not
    // empty.
    const std::string user = *target.username;
    const std::string_view password = target.password ? target.password->view() : std::string_view();
    if (user.size() > 255 || password.size() > 255) {
      throw ProxyFailure("The proxy username and password must each be under 256 bytes.");
    }
    // The 3 extra bytes are the version of this exchange and one length byte each for user and
    // password. A user of 3 bytes and a password of 6 make 12.
    SecretBuffer request(3 + user.size() + password.size());
    char* at = reinterpret_cast<char*>(request.data());
    *at++ = '\x01';
    *at++ = static_cast<char>(user.size());
    at = std::copy(user.begin(), user.end(), at);
    *at++ = static_cast<char>(password.size());
    std::copy(password.begin(), password.end(), at);
    co_await socket.writeSecret(request);
    const std::string answer = co_await socket.read(2);
    // Zero means accepted; any other status is a refusal.
    if (answer[1] != '\x00') throw ProxyFailure("The proxy refused that username and password.");
  } else if (chosen[1] != '\x00') {
    throw ProxyFailure("The proxy asks for a sign in method other than a username and password, "
                       "which is not supported.");
  }
  // Version 5, command 1 for opening a connection, and a reserved zero; the address and the port
  // follow.
  std::string connect("\x05\x01\x00", 3);
  connect += address;
  // The port goes high byte first: 8022 is sent as 1F 56.
  connect += static_cast<char>((target.targetPort >> 8) & 0xff);
  connect += static_cast<char>(target.targetPort & 0xff);
  co_await socket.write(std::move(connect));
  // The fixed start of the reply: version, result code, a reserved byte and the type of the
  // address that follows.
  const std::string reply = co_await socket.read(4);
  if (reply[0] != '\x05') notSocks();
  const int code = static_cast<unsigned char>(reply[1]);
  if (code != 0) {
    throw ProxyFailure(socksReplyMessage(code, target), "SOCKS5 reply " + std::to_string(code));
  }
  // The length of the address that ends the reply, which depends on its type; for a name, one more
  // byte gives it. With a name of 3 bytes the last read takes 5, port included. Bytes left unread
  // would look like the start of the target's own data.
  std::size_t bound = 0;
  switch (reply[3]) {
  case '\x01': bound = 4; break;
  case '\x04': bound = 16; break;
  case '\x03': {
    const std::string length = co_await socket.read(1);
    bound = static_cast<unsigned char>(length[0]);
    break;
  }
  default: throw ProxyFailure("The proxy sent a malformed reply.");
  }
  co_await socket.read(bound + 2); // the bound address and port, which play no part
}

// "HTTP/1.1 200 Connection established": the status and the trimmed reason, if the line is one.
std::optional<std::pair<int, std::string>> httpStatusOf(std::string_view line) {
  // Answers false past the end of the line, so the checks below need no bounds tests of their own.
  auto digit = [&](std::size_t at) { return at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); };
  if (line.substr(0, 5) != "HTTP/" || !digit(5)) return std::nullopt;
  // Just past "HTTP/1". In "HTTP/1.1 200 OK" the minor version moves at on to 8, the space, and
  // the status is at 9 to 11.
  std::size_t at = 6;
  if (at < line.size() && line[at] == '.') {
    if (!digit(at + 1)) return std::nullopt;
    at += 2;
  }
  if (at >= line.size() || line[at] != ' ' || !digit(at + 1) || !digit(at + 2) || !digit(at + 3)) {
    return std::nullopt;
  }
  const int status = std::stoi(std::string(line.substr(at + 1, 3)));
  // Cannot throw: the third digit exists at at + 3, so at + 4 is at most the line's length.
  std::string reason(line.substr(at + 4));
  const auto first = reason.find_first_not_of(" \t");
  const auto last = reason.find_last_not_of(" \t");
  // A reason that is missing or only blanks becomes empty instead of taking a substring from npos.
  reason = first == std::string::npos ? std::string() : reason.substr(first, last - first + 1);
  if (at + 4 < line.size() && !std::isspace(static_cast<unsigned char>(line[at + 4]))) {
    return std::nullopt; // more than three digits
  }
  return std::make_pair(status, reason);
}

// The CONNECT request for authority; made in wiped memory, as it may carry the proxy password.
SecretBuffer connectRequest(const std::string& authority,
                            const std::optional<SecretBuffer>& authorization) {
  const std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  constexpr std::string_view kBasic = "Proxy-Authorization: Basic ";
  constexpr std::string_view kEnd = "\r\n";
  // The encoder writes a terminating zero, which the line's end then replaces.
  const std::size_t encoded =
      authorization ? sodium_base64_ENCODED_LEN(authorization->size(), sodium_base64_VARIANT_ORIGINAL)
                    : 0;
  // encoded counts the terminating zero, hence the - 1. For "a:b" it is 5, so the line takes 27 +
  // 4 + 2 = 33 bytes.
  const std::size_t authorizationLine = authorization ? kBasic.size() + encoded - 1 + kEnd.size() : 0;
  SecretBuffer request(head.size() + authorizationLine + kEnd.size());
  char* at = std::copy(head.begin(), head.end(), reinterpret_cast<char*>(request.data()));
  if (authorization) {
    at = std::copy(kBasic.begin(), kBasic.end(), at);
    sodium_bin2base64(at, encoded, authorization->data(), authorization->size(),
                      sodium_base64_VARIANT_ORIGINAL);
    at = std::copy(kEnd.begin(), kEnd.end(), at + encoded - 1);
  }
  // The empty line that ends the header, with or without the authorization line before it.
  std::copy(kEnd.begin(), kEnd.end(), at);
  return request;
}

Task<void> httpHandshake(SocketReader& socket, const ProxyTarget& target,
                         const std::optional<SecretBuffer>& authorization) {
  // A colon in the host means an IPv6 address, which needs brackets to keep its colons apart from
  // the one before the port.
  const std::string host = target.targetHost.find(':') != std::string::npos
                               ? "[" + target.targetHost + "]"
                               : target.targetHost;
  const std::string authority = host + ":" + std::to_string(target.targetPort);
  const SecretBuffer request = connectRequest(authority, authorization);
  co_await socket.writeSecret(request);
  const std::string header = co_await socket.readUntil("\r\n\r\n", kMaxHttpReply);
  const auto status = httpStatusOf(std::string_view(header).substr(0, header.find("\r\n")));
  if (!status) throw ProxyFailure("The proxy did not answer like an HTTP proxy.");
  const auto& [code, reason] = *status;
  // Any 2xx status means the tunnel is open, whatever the reason says.
  if (code >= 200 && code <= 299) co_return;
  std::string detail = std::to_string(code) + " " + reason;
  while (!detail.empty() && detail.back() == ' ') detail.pop_back();
  const std::string to = targetLabel(target);
  // The same status means two things: refused credentials if some were sent, otherwise that the
  // proxy wants them.
  if (code == 407) {
    throw ProxyFailure(authorization ? "The proxy refused that username and password."
                                     : "The proxy needs a username and password.",
                       detail);
  }
  if (code == 403) throw ProxyFailure("The proxy does not allow connections to " + to + ".", detail);
  if (code == 502 || code == 504) throw ProxyFailure("The proxy could not reach " + to + ".", detail);
  throw ProxyFailure("The proxy refused the connection to " + to + ".", detail);
}

// The conversation with the proxy, by its kind.
Task<void> converse(SocketReader& socket, const ProxyTarget& target, bool signIn) {
  if (target.kind == ProxyKind::socks5) {
    co_await socks5Handshake(socket, target, signIn);
    co_return;
  }
  std::optional<SecretBuffer> authorization; // "username:password"
  if (signIn) {
    const std::string& user = *target.username;
    const std::string_view password = target.password ? target.password->view() : std::string_view();
    // Exactly the user, a colon and the password; a user of 3 bytes and a password of 6 need 10.
    // The parts are joined directly in this buffer, so no ordinary string holds the password.
    authorization.emplace(user.size() + 1 + password.size());
    std::copy(user.begin(), user.end(), authorization->data());
    authorization->data()[user.size()] = ':';
    std::copy(password.begin(), password.end(), authorization->data() + user.size() + 1);
  }
  co_await httpHandshake(socket, target, authorization);
}

// target is taken by value so that the coroutine's frame owns it, and the references passed on to
// converse stay valid across each suspension.
Task<void> handshake(int fd, ProxyTarget target) {
  SocketReader socket(fd);
  // An empty username counts as none, and a password without a username is not used.
  const bool signIn = target.username && !target.username->empty();
  try {
    co_await converse(socket, target, signIn);
  } catch (const PeerClosedError&) {
    throw ProxyFailure("The proxy closed the connection.");
  } catch (const OversizedReplyError&) {
    throw ProxyFailure("The proxy sent an oversized reply.");
  }
}

} // namespace

Task<UniqueFd> connectThroughProxy(ProxyTarget target, ProxyLimits limits) {
  const std::string label = target.proxyHost + ":" + std::to_string(target.proxyPort);
  UniqueFd socket;
  try {
    socket = co_await dialTcp(target.proxyHost, target.proxyPort, limits.connect);
  } catch (const SocketError& error) {
    throw ProxyFailure("No route to the proxy at " + label + ".", error.what());
  }
  try {
    // Connecting and the handshake have separate limits, so the whole call may take the sum of
    // both.
    co_await withTimeout(handshake(socket.get(), target), limits.handshake);
  } catch (const TimeoutError&) {
    throw ProxyFailure("The proxy at " + label + " did not answer in time.");
  } catch (const ProxyFailure&) {
    // Passed on as it is, ahead of the general handler below, which would replace its specific
    // sentence.
    throw;
  } catch (const std::exception& error) {
    throw ProxyFailure("The connection to the proxy at " + label + " failed.", error.what());
  }
  // Ownership of the descriptor moves to the caller only here; on a throw it is still held by
  // socket, which goes with this frame.
  co_return socket;
}

} // namespace vesk
