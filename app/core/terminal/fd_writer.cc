#include "app/core/terminal/fd_writer.h"

namespace vesk {

FdWriter::FdWriter(int fd, WriteSome writeSome, std::function<void()> failed)
    : m_fd(fd), m_writeSome(std::move(writeSome)), m_failed(std::move(failed)) {}

void FdWriter::send(std::string_view bytes) {
  if (m_stopped || bytes.empty()) return;
  m_waiting.append(bytes);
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
      if (m_failed) m_failed();
      return;
    }
    if (*taken == 0) break;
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
