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

// Passes a client's agent requests on to the real agent at realAgent, and its replies back, one
// at a time, until the client closes. Before a request goes, alter may change it or hold it up,
// or end the conversation by answering false.
void passOn(int client, const std::string& realAgent,
            const std::function<bool(std::string& request)>& alter);

// A Unix socket that takes connections into its queue and never accepts them: once fill() has
// used up the queue, a blocking connect to it waits for as long as it stays so.
class BusyAgentSocket {
public:
  BusyAgentSocket();
  ~BusyAgentSocket();
  BusyAgentSocket(const BusyAgentSocket&) = delete;
  BusyAgentSocket& operator=(const BusyAgentSocket&) = delete;

  const std::string& path() const { return m_path; }
  void fill();

private:
  TempDir m_folder;
  std::string m_path;
  int m_listener = -1;
  std::vector<int> m_queued;
};

// One agent message with its length prefix, read blocking; shorter (or empty) when the peer
// closed first.
std::string receiveAgentFrame(int fd);

// A blocking connection to the Unix socket at path; -1 when nothing answers there.
int connectToUnixSocket(const std::string& path);

} // namespace vesk::testing
