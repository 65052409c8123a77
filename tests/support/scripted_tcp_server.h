#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vesk::testing {

// Blocking helpers for a script's side of a connection.
std::string receiveExactly(int fd, std::size_t count); // shorter when the peer closed
std::string receiveUntil(int fd, const std::string& pattern);
void sendAll(int fd, const std::string& bytes);

// A TCP server on a loopback port that plays a script with the first connection, on a thread
// of its own (a fake proxy, a silent peer). The connection closes when the script returns or
// the server goes.
class ScriptedTcpServer {
public:
  explicit ScriptedTcpServer(std::function<void(int fd)> script);
  ~ScriptedTcpServer();
  int port() const { return m_port; }

private:
  int m_listener = -1;
  int m_port = 0;
  std::atomic<int> m_connection{-1};
  std::thread m_thread;
};

} // namespace vesk::testing
