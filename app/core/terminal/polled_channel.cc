/*
 * Ties a watched read descriptor and an FdWriter to one lifetime. A subclass calls watch when it
 * can read and handles input in readAvailable; close and failed writes with a message lead to end,
 * which does the teardown.
 */
#include "app/core/terminal/polled_channel.h"

namespace vesk {

PolledChannel::PolledChannel(int writeFd, FdWriter::WriteSome writeSome,
                             std::optional<std::string> writeFailure)
    : m_writer(writeFd, std::move(writeSome), [this, writeFailure] {
        if (writeFailure) end(ChannelEnd{.clean = false, .message = writeFailure});
      }) {}

void PolledChannel::watch(int readFd) {
  m_readFd = readFd;
  watchInput();
}

void PolledChannel::watchInput() {
  m_reader = SourceHandle::fdWatch(m_readFd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   [this](GIOCondition condition) {
                                     // Checked again afterwards because readAvailable may itself
                                     // pause or end the channel.
                                     return !stopped() && readAvailable(condition) && !stopped();
                                   });
}

void PolledChannel::setPaused(bool paused) {
  if (paused == m_paused) return;
  m_paused = paused;
  if (paused) {
    m_reader.reset();
  } else if (!m_ended && m_readFd >= 0) {
    watchInput();
  }
}

void PolledChannel::send(std::string_view bytes) {
  if (!m_ended) m_writer.send(bytes);
}

void PolledChannel::end(ChannelEnd how) {
  if (m_ended) return;
  // Set first, so a nested call to end returns at once.
  m_ended = true;
  m_reader.reset();
  m_writer.stop();
  release();
  endOutput();
  finish(std::move(how));
}

} // namespace vesk
