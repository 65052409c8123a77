#pragma once

#include "app/core/failure.h"
#include "app/core/unique_fd.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vesk {

// Stands between libssh and the agent on this device while libssh signs in with the agent's
// keys. libssh talks to an agent with blocking reads (its calls run off the loop for that), and
// this is served from a thread of its own. Destroying the relay ends the conversation: a libssh
// call still waiting for a reply then fails at once. Every message and reply goes through as it is; an SHA-1 signature given for an
// RSA key that was asked for SHA-2 is remembered, to explain the server's refusal.
class AgentSignInRelay {
public:
  // agentPath: the agent's socket. The relay connects to it on its thread; an agent that cannot
  // be reached refuses every request.
  explicit AgentSignInRelay(std::string agentPath);
  // Stops the thread, even while it waits for the agent.
  ~AgentSignInRelay();
  AgentSignInRelay(const AgentSignInRelay&) = delete;
  AgentSignInRelay& operator=(const AgentSignInRelay&) = delete;

  // The socket libssh talks to as its agent; the caller (libssh) owns it from now on.
  int takeLibsshEnd() { return m_libsshEnd.release(); }
  // "The SSH agent is too old to sign with SHA-2. Update it.", once the agent signed that way.
  std::optional<AgentFailure> tooOld() const;

private:
  UniqueFd connectToAgent() const;
  void serve();
  std::optional<std::string> readFrame(int fd) const;
  bool writeFrame(int fd, const std::string& message) const;
  bool waitFor(int fd, short events) const;
  std::string relay(const std::string& request, UniqueFd& agent);

  std::string m_agentPath;
  UniqueFd m_libsshEnd;
  UniqueFd m_ourEnd;
  UniqueFd m_stop; // an eventfd: readable once the relay must stop
  mutable std::mutex m_mutex;
  std::optional<AgentFailure> m_tooOld;
  std::thread m_thread; // last: started once everything else is in place
};

} // namespace vesk
