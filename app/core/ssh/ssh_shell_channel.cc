#include "app/core/ssh/ssh_shell_channel.h"

#include <array>

namespace vesk {

namespace {
constexpr char kLost[] = "The connection to the host was lost.";
}

SshShellChannel::SshShellChannel(std::unique_ptr<SshChannel> channel)
    : m_channel(std::move(channel)) {
  m_callbacks.userdata = this;
  m_callbacks.channel_data_function = onData;
  m_callbacks.channel_eof_function = onEof;
  m_callbacks.channel_close_function = onClose;
  m_callbacks.channel_exit_status_function = onExitStatus;
  m_callbacks.channel_exit_signal_function = onExitSignal;
  ssh_callbacks_init(&m_callbacks);
  ssh_set_channel_callbacks(m_channel->get(), &m_callbacks);
  m_work.spawn(watch());
}

SshShellChannel::~SshShellChannel() {
  if (ssh_channel raw = m_channel->get()) ssh_remove_channel_callbacks(raw, &m_callbacks);
}

int SshShellChannel::onData(ssh_session, ssh_channel, void* data, uint32_t length, int,
                            void* self) {
  auto* channel = static_cast<SshShellChannel*>(self);
  // Paused, nothing is taken: libssh keeps it and the window stays closed, so the server waits.
  if (channel->m_paused) return 0;
  channel->emitOutput(std::string_view(static_cast<const char*>(data), length));
  return static_cast<int>(length);
}

void SshShellChannel::onEof(ssh_session, ssh_channel, void* self) {
  auto* channel = static_cast<SshShellChannel*>(self);
  // What libssh still keeps for a paused listener comes first: the end waits for it.
  if (channel->m_paused) {
    channel->m_eofHeld = true;
  } else {
    channel->endOutput();
  }
}

void SshShellChannel::onClose(ssh_session, ssh_channel, void* self) {
  static_cast<SshShellChannel*>(self)->m_remoteClosed = true;
}

void SshShellChannel::onExitStatus(ssh_session, ssh_channel, int status, void* self) {
  static_cast<SshShellChannel*>(self)->m_exitStatus = status;
}

void SshShellChannel::onExitSignal(ssh_session, ssh_channel, const char*, int, const char*,
                                   const char*, void* self) {
  static_cast<SshShellChannel*>(self)->m_exitSignal = true;
}

// Follows the session round by round: sends queued input as the window allows and notices the
// end, whether the server closed the channel or the connection went.
Task<void> SshShellChannel::watch() {
  while (!ended()) {
    co_await m_channel->session().nextRound();
    if (m_remoteClosed || !m_channel->get() || m_channel->session().closed()) {
      end();
      co_return;
    }
    flushInput();
  }
}

void SshShellChannel::end() {
  takeHeld(true); // nothing the server sent is dropped, paused or not
  endOutput();
  m_input.clear();
  if (m_remoteClosed && m_exitStatus) {
    finish(ChannelEnd{.clean = true, .exitCode = m_exitStatus});
  } else if (m_remoteClosed && m_exitSignal) {
    finish(ChannelEnd{.clean = true});
  } else {
    finish(ChannelEnd{.clean = false, .message = kLost});
  }
}

void SshShellChannel::write(std::string_view bytes) {
  if (ended() || bytes.empty()) return;
  m_input.append(bytes);
  flushInput();
}

void SshShellChannel::flushInput() {
  if (!m_input.empty()) m_channel->sendSome(m_input);
}

void SshShellChannel::resize(int columns, int rows, int, int) {
  if (ssh_channel raw = m_channel->get(); raw && !ended()) {
    ssh_channel_change_pty_size(raw, columns, rows);
    m_channel->session().flushSoon();
  }
}

void SshShellChannel::setPaused(bool paused) {
  m_paused = paused;
  if (paused || ended()) return;
  // What libssh kept while paused is taken now; reading it opens the window again.
  takeHeld(false);
  if (m_eofHeld && !m_paused) endOutput();
  if (m_channel->get()) m_channel->session().flushSoon();
}

void SshShellChannel::takeHeld(bool evenIfPaused) {
  ssh_channel raw = m_channel->get();
  if (!raw) return;
  std::array<char, 65536> buffer;
  for (int stream : {0, 1}) {
    while (evenIfPaused || !m_paused) {
      const int count = ssh_channel_read_nonblocking(raw, buffer.data(), buffer.size(), stream);
      if (count <= 0) break;
      emitOutput(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
  }
}

void SshShellChannel::close() {
  if (ssh_channel raw = m_channel->get(); raw && !ended()) {
    ssh_channel_close(raw);
    m_channel->session().flushSoon();
  }
}

} // namespace vesk
