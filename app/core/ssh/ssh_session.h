#pragma once

#include "app/core/async/task.h"
#include "app/core/async/wake_signal.h"
#include "app/core/source_handle.h"
#include "app/core/unique_fd.h"

#include <libssh/libssh.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace vesk {

class SshChannel;

// One libssh client session over a socket we connected, driven from the loop. Until sign-in
// ends, the one operation in progress waits for the socket itself (awaitSocket). After it, a
// pump reads and writes whenever the socket is ready and wakes everything waiting on the session
// (nextRound), whose operations then look again.
class SshSession : public std::enable_shared_from_this<SshSession> {
public:
  // libssh gets a duplicate of socket; ours stays open until the session goes, so the number
  // we watch is never reused under us.
  static std::shared_ptr<SshSession> over(UniqueFd socket, const std::string& host, int port,
                                          const std::string& username);
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  ssh_session get() const { return m_session; }

  // Before the pump runs: resumes when the socket is ready for what libssh waits on.
  Task<void> awaitSocket();

  void startPump();
  // Resumes after the pump next handled the socket (or the session closed).
  auto nextRound() { return m_activity.wait(); }
  // After queueing output: makes sure it goes out as the socket takes it.
  void flushSoon();
  // A libssh call outside the pump may have read and handled the session's packets (reading a
  // channel's buffered data does): does what the pump does after a round.
  void handledElsewhere();

  // The session ended: closed here, by the server, or the link was lost.
  bool closed() const { return m_closed; }
  const std::string& closeReason() const { return m_closeReason; }
  // Ends the session (its channels are gone after this) and wakes every waiter.
  void disconnect();
  // Bytes arrived from the server since the counter was last taken.
  bool takeArrivals() { return std::exchange(m_arrived, false); }

private:
  friend class SshChannel;
  SshSession(ssh_session session, UniqueFd socket);
  void pump();
  void markClosed(std::string reason);

  ssh_session m_session;
  UniqueFd m_socket;
  ssh_event m_event = nullptr;
  SourceHandle m_reader;
  SourceHandle m_writer;
  WakeSignal m_activity;
  std::unordered_set<SshChannel*> m_channels;
  bool m_closed = false;
  bool m_disconnected = false;
  bool m_arrived = false;
  int m_libsshFd = -1; // libssh's duplicate of the socket, once the session is disconnected
  std::string m_closeReason;
};

// Owns one libssh channel of a session. The session may end first: the channel then reads as
// null and frees nothing.
class SshChannel {
public:
  explicit SshChannel(std::shared_ptr<SshSession> session);
  ~SshChannel();
  SshChannel(const SshChannel&) = delete;
  SshChannel& operator=(const SshChannel&) = delete;

  ssh_channel get() const { return m_channel; }
  SshSession& session() const { return *m_session; }
  // Sends as much of pending as the far side's window takes, removing what went; the rest waits
  // for a later round.
  void sendSome(std::string& pending);

private:
  friend class SshSession;
  std::shared_ptr<SshSession> m_session;
  ssh_channel m_channel = nullptr;
};

} // namespace vesk
