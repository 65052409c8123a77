#pragma once

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::testing {

// The server's side of one connection, for a script to drive with blocking calls.
class ServerSide {
public:
  explicit ServerSide(ssh_session session) : m_session(session) {}

  // The next request from the client, after answering what the script does not care about
  // (service requests); nullptr when the client went away.
  ssh_message next();
  // Waits for a sign-in request of the given method (SSH_AUTH_METHOD_*), refusing others and
  // offering only that method.
  ssh_message nextSignIn(int method);
  // Answers message (a sign-in request or the previous round's response, which it frees) with a
  // keyboard-interactive round of prompts (text, echo), and gives the answers the client sent
  // (nothing when it went away or gave up). response() is then the message to answer next.
  std::optional<std::vector<std::string>> ask(ssh_message message,
                                              const std::vector<std::pair<std::string, bool>>& prompts);
  ssh_message response() { return std::exchange(m_response, nullptr); }
  // The password a password sign-in request carries.
  static std::string passwordOf(ssh_message message);
  // Accepts the next session channel; nullptr when the client went away.
  ssh_channel acceptSession();
  // Waits for the next request on a channel (pty-req, env, shell, exec...).
  ssh_message nextChannelRequest();

private:
  ssh_session m_session;
  ssh_message m_response = nullptr;
};

// A libssh-based SSH server on a loopback port that plays a script for one connection: for what
// OpenSSH's sshd cannot be told to do (odd sign-in questions, stalls, refusals). The script runs
// on a thread of its own; what it learns goes through the test's own synchronised state.
class ScriptedSshServer {
public:
  using Script = std::function<void(ServerSide&)>;
  explicit ScriptedSshServer(Script script);
  ~ScriptedSshServer();

  int port() const { return m_port; }
  // The server's host key fingerprint, as a vault pins it.
  const std::string& fingerprint() const { return m_fingerprint; }

private:
  void serve(Script script);

  ssh_bind m_bind = nullptr;
  int m_port = 0;
  std::string m_fingerprint;
  std::atomic<int> m_connection{-1};
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};

} // namespace vesk::testing
