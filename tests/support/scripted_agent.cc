#include "tests/support/scripted_agent.h"

#include "tests/support/scripted_tcp_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::testing {

ScriptedAgent::ScriptedAgent(std::function<void(int client)> script)
    : m_path(m_folder.file("agent.sock")), m_script(std::move(script)) {
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  m_path.copy(address.sun_path, m_path.size());
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(m_listener, 16);
  m_acceptor = std::thread([this] { accept(); });
}

ScriptedAgent::~ScriptedAgent() {
  ::shutdown(m_listener, SHUT_RDWR); // wakes accept()
  m_acceptor.join();
  {
    std::lock_guard lock(m_mutex);
    for (int client : m_clients) ::shutdown(client, SHUT_RDWR);
  }
  for (std::thread& connection : m_connections) connection.join();
  for (int client : m_clients) ::close(client);
  ::close(m_listener);
}

void ScriptedAgent::accept() {
  while (true) {
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::lock_guard lock(m_mutex);
    m_clients.push_back(client);
    m_connections.emplace_back([this, client] {
      m_script(client);
      ::shutdown(client, SHUT_RDWR);
    });
  }
}

void passOn(int client, const std::string& realAgent,
            const std::function<bool(std::string& request)>& alter) {
  const int agent = connectToUnixSocket(realAgent);
  while (true) {
    std::string request = receiveAgentFrame(client);
    if (request.size() < 5 || !alter(request)) break;
    sendAll(agent, request);
    sendAll(client, receiveAgentFrame(agent));
  }
  ::close(agent);
}

BusyAgentSocket::BusyAgentSocket() : m_path(m_folder.file("busy.sock")) {
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  m_path.copy(address.sun_path, m_path.size());
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(m_listener, 0); // room for one waiting connection
}

BusyAgentSocket::~BusyAgentSocket() {
  for (int queued : m_queued) ::close(queued);
  ::close(m_listener);
}

void BusyAgentSocket::fill() {
  sockaddr_un address{.sun_family = AF_UNIX};
  m_path.copy(address.sun_path, m_path.size());
  while (true) {
    const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(queued);
      return;
    }
    m_queued.push_back(queued);
  }
}

std::string receiveAgentFrame(int fd) {
  std::string prefix = receiveExactly(fd, 4);
  if (prefix.size() < 4) return prefix;
  const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(prefix[i])); };
  const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  return prefix + receiveExactly(fd, length);
}

int connectToUnixSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  path.copy(address.sun_path, path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace vesk::testing
