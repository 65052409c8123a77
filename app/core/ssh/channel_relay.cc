#include "app/core/ssh/channel_relay.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace vesk {
namespace {

// Bytes held at most each way: local bytes for the channel before reading the socket pauses
// (the channel's window is the real limit; this keeps memory bounded while it is closed), and
// channel bytes for the local socket before the channel's are left with libssh, whose window
// then closes so the far side stops sending.
constexpr std::size_t kHoldLimit = 4 << 20;
// What libssh may hold for a channel at most while the peer keeps to the windows granted.
constexpr std::uint32_t kWindowOverrun = 8 << 20;

} // namespace

ChannelRelay::ChannelRelay(std::unique_ptr<SshChannel> channel, UniqueFd local)
    : m_channel(std::move(channel)), m_local(std::move(local)) {
  m_callbacks.userdata = this;
  m_callbacks.channel_data_function = onData;
  m_callbacks.channel_eof_function = onEnd;
  m_callbacks.channel_close_function = onEnd;
  ssh_callbacks_init(&m_callbacks);
  ssh_set_channel_callbacks(m_channel->get(), &m_callbacks);
  m_reader = SourceHandle::fdWatch(m_local.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   [this](GIOCondition) { return readLocal(); });
  m_work.spawn(followSession());
}

ChannelRelay::~ChannelRelay() {
  if (ssh_channel raw = m_channel->get()) ssh_remove_channel_callbacks(raw, &m_callbacks);
}

int ChannelRelay::onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr,
                         void* self) {
  auto* relay = static_cast<ChannelRelay*>(self);
  // Forwarding channels carry no extended data: any is dropped, never mixed into the stream.
  if (isStderr) return static_cast<int>(length);
  // libssh offers what it holds and what came since. More than the windows this side granted
  // means a peer that ignores them, whose data libssh would keep taking: the channel ends.
  if (length > kWindowOverrun) {
    relay->m_end = SourceHandle::idle([relay] {
      relay->endChannel();
      return false;
    });
    return static_cast<int>(length);
  }
  const std::size_t room = kHoldLimit - std::min(kHoldLimit, relay->m_toLocal.size());
  const std::size_t taken = std::min<std::size_t>(length, room);
  if (taken < length) relay->m_heldBack = true; // libssh keeps the rest
  relay->m_toLocal.append(static_cast<const char*>(data), taken);
  relay->writeLocal();
  return static_cast<int>(taken);
}

void ChannelRelay::onEnd(ssh_session, ssh_channel, void* self) {
  // The far side is gone: the local side hears end of file once what came before is written.
  auto* relay = static_cast<ChannelRelay*>(self);
  relay->m_remoteEnded = true;
  relay->writeLocal();
}

bool ChannelRelay::readLocal() {
  std::array<char, 65536> buffer;
  while (m_toChannel.size() < kHoldLimit) {
    const ssize_t count = ::read(m_local.get(), buffer.data(), buffer.size());
    if (count > 0) {
      m_toChannel.append(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    m_localEnded = true; // the local side closed: end the channel once the rest is sent
    break;
  }
  const bool keepReading = m_toChannel.size() < kHoldLimit && !m_localEnded;
  if (!keepReading) m_reader = {}; // resumed by writeChannel when there is room again
  writeChannel();
  return keepReading && m_reader.active();
}

void ChannelRelay::writeLocal() {
  while (!m_toLocal.empty()) {
    const ssize_t count = ::send(m_local.get(), m_toLocal.data(), m_toLocal.size(), MSG_NOSIGNAL);
    if (count > 0) {
      m_toLocal.erase(0, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    m_toLocal.clear(); // the local side is gone
    m_localEnded = true;
  }
  if (m_heldBack && m_toLocal.size() < kHoldLimit / 2 && !m_resume.active()) {
    // Not from here: this may run inside a libssh callback.
    m_resume = SourceHandle::idle([this] {
      takeHeldBack();
      return false;
    });
  }
  if (m_toLocal.empty()) {
    m_writer = {};
    if (m_remoteEnded && !m_heldBack) ::shutdown(m_local.get(), SHUT_WR);
  } else if (!m_writer.active()) {
    m_writer = SourceHandle::fdWatch(m_local.get(), G_IO_OUT, [this](GIOCondition) {
      writeLocal();
      return m_writer.active();
    });
  }
}

// Takes, as room allows, what libssh kept of the channel's data while the local side was full;
// reading it opens the channel's window again.
void ChannelRelay::takeHeldBack() {
  ssh_channel raw = m_channel->get();
  if (!raw) m_heldBack = false; // the session ended, and libssh's buffers with it
  std::array<char, 65536> buffer;
  while (m_heldBack && m_toLocal.size() < kHoldLimit) {
    m_heldBack = false; // until libssh shows more, or refuses some again
    const std::size_t room = std::min(buffer.size(), kHoldLimit - m_toLocal.size());
    const int count = ssh_channel_read_nonblocking(raw, buffer.data(), static_cast<uint32_t>(room), 0);
    if (count <= 0) break;
    m_toLocal.append(buffer.data(), static_cast<std::size_t>(count));
    m_heldBack = true; // there may be more
  }
  // Reading may have handled the session's packets outside its pump: the session wakes
  // whoever waits on it, as the pump would.
  if (raw) m_channel->session().handledElsewhere();
  writeLocal();
}

// Ends the channel from this side at once, dropping what it still held for the local side.
void ChannelRelay::endChannel() {
  m_toLocal.clear();
  m_heldBack = false;
  m_remoteEnded = true;
  if (ssh_channel raw = m_channel->get(); raw && !m_channelClosed) {
    ssh_channel_close(raw);
    m_channelClosed = true;
    m_channel->session().flushSoon();
  }
  writeLocal();
}

// Sends local bytes as the channel's window allows; ends the channel after the local side
// ended and everything was sent.
void ChannelRelay::writeChannel() {
  ssh_channel raw = m_channel->get();
  if (!raw || m_channelClosed) return;
  m_channel->sendSome(m_toChannel);
  if (m_toChannel.empty() && m_localEnded) {
    ssh_channel_send_eof(raw);
    ssh_channel_close(raw);
    m_channelClosed = true;
  }
  if (!m_localEnded && !m_reader.active() && m_toChannel.size() < kHoldLimit) {
    m_reader = SourceHandle::fdWatch(m_local.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                     [this](GIOCondition) { return readLocal(); });
  }
  m_channel->session().flushSoon();
}

// Round by round of the session: the window may have opened, or the session may have ended.
Task<void> ChannelRelay::followSession() {
  while (m_channel->get() && !m_channel->session().closed()) {
    writeChannel();
    co_await m_channel->session().nextRound();
  }
  m_remoteEnded = true;
  writeLocal();
}

} // namespace vesk
