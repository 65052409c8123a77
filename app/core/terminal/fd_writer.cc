/*
 * Drains a byte queue from the loop. send appends to m_waiting and flushes at once unless a watch
 * is pending; flush writes until the queue is empty or the descriptor takes nothing, and then
 * leaves a G_IO_OUT watch to call it again.
 */
#include "app/core/terminal/fd_writer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

FdWriter::FdWriter(int fd, WriteSome writeSome, std::function<void()> failed)
    : m_fd(fd), m_writeSome(std::move(writeSome)), m_failed(std::move(failed)) {}

FdWriter::WriteSome FdWriter::writesTo(int fd, bool socket) {
  return [fd, socket](std::string_view bytes) -> std::optional<std::size_t> {
    while (true) {
      const ssize_t count = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : ::write(fd, bytes.data(), bytes.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno == EAGAIN) return 0;
      if (errno != EINTR) return std::nullopt;
    }
  };
}

void FdWriter::send(std::string_view bytes) {
  if (m_stopped || bytes.empty()) return;
  m_waiting.append(bytes);
  // An active watch means earlier bytes are still waiting, so these only join the queue behind
  // them.
  if (!m_watch.active()) flush();
}

void FdWriter::stop() {
  m_stopped = true;
  m_waiting.clear();
  m_watch.reset();
}

void FdWriter::flush() {
  while (!m_waiting.empty()) {
    const std::optional<std::size_t> taken = m_writeSome(m_waiting);
    if (!taken) {
      stop();
      // Called after stop, so a send made from the callback is ignored.
      if (m_failed) m_failed();
      return;
    }
    if (*taken == 0) break;
    // With 10 bytes waiting and 4 taken, the other 6 are offered in the next round.
    m_waiting.erase(0, *taken);
  }
  if (m_waiting.empty()) {
    m_watch.reset();
  } else if (!m_watch.active()) {
    m_watch = SourceHandle::fdWatch(m_fd, G_IO_OUT, [this](GIOCondition) {
      flush();
      return !m_stopped && !m_waiting.empty();
    });
  }
}

} // namespace vesk
