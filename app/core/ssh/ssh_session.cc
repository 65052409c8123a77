#include "app/core/ssh/ssh_session.h"

#include "app/core/async/fd_ready.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ioctl.h>
#include <cstdio>

#include <stdexcept>

namespace vesk {

std::shared_ptr<SshSession> SshSession::over(UniqueFd socket, const std::string& host, int port,
                                             const std::string& username) {
  ssh_session session = ssh_new();
  if (!session) throw std::runtime_error("The SSH library could not create a session.");
  auto owner = std::shared_ptr<SshSession>(new SshSession(session, std::move(socket)));
  int libsshFd = ::fcntl(owner->m_socket.get(), F_DUPFD_CLOEXEC, 0);
  const bool no = false;
  const unsigned int portNumber = static_cast<unsigned int>(port);
  // The vault holds the pinned keys; libssh must not read or write the user's files.
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
  ssh_options_set(session, SSH_OPTIONS_USER, username.c_str());
  if (libsshFd < 0 || ssh_options_set(session, SSH_OPTIONS_FD, &libsshFd) != SSH_OK) {
    if (libsshFd >= 0) ::close(libsshFd);
    throw std::runtime_error("The SSH library could not take the connection.");
  }
  ssh_set_blocking(session, 0);
  return owner;
}

SshSession::SshSession(ssh_session session, UniqueFd socket)
    : m_session(session), m_socket(std::move(socket)) {}

SshSession::~SshSession() {
  disconnect();
  if (m_event) ssh_event_free(m_event);
  ssh_free(m_session);
  if (m_libsshFd >= 0) ::close(m_libsshFd);
}

Task<void> SshSession::awaitSocket() {
  GIOCondition wanted = G_IO_IN;
  if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING) wanted = GIOCondition(wanted | G_IO_OUT);
  co_await fdReady(m_socket.get(), wanted);
}

void SshSession::startPump() {
  m_event = ssh_event_new();
  ssh_event_add_session(m_event, m_session);
  m_reader = SourceHandle::fdWatch(m_socket.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   [this](GIOCondition) {
                                     pump();
                                     return !m_closed;
                                   });
  flushSoon();
}

// Lets libssh read and write what the socket allows (its own poll, with what it asked for),
// then wakes everyone waiting on the session.
void SshSession::pump() {
  if (m_closed) return;
  int available = 0;
  if (::ioctl(m_socket.get(), FIONREAD, &available) == 0 && available > 0) m_arrived = true;
  const int result = ssh_event_dopoll(m_event, 0);
  if (result == SSH_ERROR || !ssh_is_connected(m_session)) {
    markClosed(ssh_get_error(m_session));
    return;
  }
  flushSoon();
  m_activity.wakeAll();
}

void SshSession::handledElsewhere() {
  if (m_closed) return;
  m_arrived = true;
  flushSoon();
  m_activity.wakeAll();
}

// libssh reports "write pending" while it waits to hear that the socket takes output; until it
// hears so it neither sends what it queued nor clears the flag.
void SshSession::flushSoon() {
  if (m_closed || !m_event) return;
  if (!(ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)) {
    m_writer.reset();
    return;
  }
  if (m_writer.active()) return;
  m_writer = SourceHandle::fdWatch(m_socket.get(), G_IO_OUT, [this](GIOCondition) {
    pump();
    return !m_closed && (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING);
  });
}

void SshSession::markClosed(std::string reason) {
  if (m_closed) return;
  m_closed = true;
  m_closeReason = std::move(reason);
  m_reader.reset();
  m_writer.reset();
  m_activity.wakeAll();
}

void SshSession::disconnect() {
  if (m_disconnected) return;
  m_disconnected = true;
  // libssh frees every channel of the session on disconnect: their owners forget them first.
  for (SshChannel* channel : m_channels) channel->m_channel = nullptr;
  m_channels.clear();
  if (m_event) ssh_event_remove_session(m_event, m_session);
  // libssh 0.10 leaves a socket given through SSH_OPTIONS_FD open (or has closed it on an error
  // path, and then no longer names it): whatever it still names is ours to close.
  m_libsshFd = ssh_get_fd(m_session);
  ssh_disconnect(m_session);
  markClosed("The connection was closed.");
}

SshChannel::SshChannel(std::shared_ptr<SshSession> session) : m_session(std::move(session)) {
  if (m_session->closed()) throw std::runtime_error("The connection is closed.");
  m_channel = ssh_channel_new(m_session->get());
  if (!m_channel) throw std::runtime_error(ssh_get_error(m_session->get()));
  m_session->m_channels.insert(this);
}

void SshChannel::sendSome(std::string& pending) {
  if (!m_channel) return;
  while (!pending.empty() && ssh_channel_window_size(m_channel) > 0) {
    const int written =
        ssh_channel_write(m_channel, pending.data(), static_cast<uint32_t>(pending.size()));
    if (written <= 0) break;
    pending.erase(0, static_cast<std::size_t>(written));
  }
  m_session->flushSoon();
}

SshChannel::~SshChannel() {
  if (!m_channel) return;
  m_session->m_channels.erase(this);
  ssh_channel_free(m_channel);
  m_session->flushSoon();
}

} // namespace vesk
