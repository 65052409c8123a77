#include "tests/support/scripted_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::testing {

std::string receiveExactly(int fd, std::size_t count) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count) {
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string receiveUntil(int fd, const std::string& pattern) {
  std::string bytes;
  char c;
  while (bytes.size() < pattern.size() || bytes.compare(bytes.size() - pattern.size(), pattern.size(), pattern) != 0) {
    if (::recv(fd, &c, 1, 0) != 1) break;
    bytes += c;
  }
  return bytes;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

ScriptedTcpServer::ScriptedTcpServer(std::function<void(int fd)> script) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(m_listener, 4);
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this, script = std::move(script)] {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    m_connection = fd;
    script(fd);
    ::shutdown(fd, SHUT_WR);
  });
}

ScriptedTcpServer::~ScriptedTcpServer() {
  // Wakes the script from a blocking call, and accept() when nobody came.
  ::shutdown(m_listener, SHUT_RDWR);
  if (m_connection >= 0) ::shutdown(m_connection, SHUT_RDWR);
  m_thread.join();
  if (m_connection >= 0) ::close(m_connection);
  ::close(m_listener);
}

} // namespace vesk::testing
