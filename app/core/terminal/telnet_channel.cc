#include "app/core/terminal/telnet_channel.h"

#include "app/core/async/with_timeout.h"
#include "app/core/net/tcp_dial.h"

#include <glib.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vesk {
namespace {

constexpr char kLost[] = "The Telnet connection was lost.";
// The negotiation's answers that may wait for a server that does not read them: a server (or
// anyone on the path) could otherwise ask for answers faster than it takes them, for ever.
constexpr std::size_t kMostUnsent = 1024 * 1024;

// The sentence for a connection that could not be made, from the system's text.
std::string reachFailure(const std::string& host, int port, std::string detail) {
  std::transform(detail.begin(), detail.end(), detail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string onPort = " on port " + std::to_string(port);
  const auto says = [&](const char* words) { return detail.find(words) != std::string::npos; };
  if (says("timed out")) return host + " did not answer" + onPort + ".";
  if (says("refused")) {
    return host + " refused the connection" + onPort +
           ". Check that a Telnet server is running there.";
  }
  // The system says "lookup" or, through GIO, "resolving" when the name is unknown.
  if (says("lookup") || says("resolving"))
    return host + " could not be found. Check the host name.";
  return "No route to " + host + onPort + ".";
}

} // namespace

Task<std::unique_ptr<TelnetChannel>> TelnetChannel::connect(std::string host, int port, int columns,
                                                            int rows) {
  std::string failure;
  std::string detail;
  UniqueFd socket;
  try {
    socket = co_await dialTcp(host, port, kConnectLimit);
  } catch (const SocketError& error) {
    detail = error.what();
  } catch (const TimeoutError&) {
    detail = "Connection timed out";
  }
  if (!socket) throw TelnetFailure(reachFailure(host, port, detail), detail);
  co_return std::unique_ptr<TelnetChannel>(new TelnetChannel(std::move(socket), columns, rows));
}

TelnetChannel::TelnetChannel(UniqueFd socket, int columns, int rows)
    // A failed send is the connection going: the reader sees its end.
    : PolledChannel(socket.get(), FdWriter::writesTo(socket.get(), true), std::nullopt),
      m_socket(std::move(socket)), m_protocol(columns, rows) {
  send(m_protocol.opening());
  watch(m_socket.get());
}

bool TelnetChannel::readAvailable(GIOCondition) {
  std::array<char, 65536> buffer;
  const ssize_t count = ::recv(m_socket.get(), buffer.data(), buffer.size(), 0);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) {
    // The server closed the connection (an orderly end), or it broke.
    end(count == 0 ? ChannelEnd{.clean = true} : ChannelEnd{.clean = false, .message = kLost});
    return false;
  }
  const TelnetProtocol::Received received =
      m_protocol.receive(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  send(received.replies);
  if (unsent() > kMostUnsent) {
    end(ChannelEnd{.clean = false, .message = kLost});
    return false;
  }
  if (!received.data.empty()) emitOutput(received.data);
  return true;
}

void TelnetChannel::write(std::string_view bytes) { send(TelnetProtocol::escape(bytes)); }

void TelnetChannel::resize(int columns, int rows, int, int) {
  send(m_protocol.resize(columns, rows));
}

} // namespace vesk
