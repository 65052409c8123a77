#pragma once

#include "tests/support/temp_dir.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::testing {

// An SSH agent played by a script on a Unix socket of its own (a go-between in front of a real
// agent, an agent that is slow, silent or broken): each connection runs the script on a thread
// of its own with the connection's socket, blocking. The connection closes when its script
// returns; when the agent goes, scripts still waiting are woken by their sockets shutting down.
class ScriptedAgent {
public:
  explicit ScriptedAgent(std::function<void(int client)> script);
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  const std::string& path() const { return m_path; }

private:
  void accept();

  TempDir m_folder;
  std::string m_path;
  std::function<void(int)> m_script;
  int m_listener = -1;
  std::mutex m_mutex;
  std::vector<int> m_clients;
  std::vector<std::thread> m_connections;
  std::thread m_acceptor;
};

// One agent message with its length prefix, read blocking; shorter (or empty) when the peer
// closed first.
std::string receiveAgentFrame(int fd);

// A blocking connection to the Unix socket at path; -1 when nothing answers there.
int connectToUnixSocket(const std::string& path);

} // namespace vesk::testing
