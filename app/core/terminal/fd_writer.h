#pragma once

#include "app/core/source_handle.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Bytes for a non-blocking descriptor, written in order as fast as it takes them: what it does
// not take at once waits, on the loop, until it is writable again. The loop never blocks on it.
class FdWriter {
public:
  // Writes what it can of bytes now: the count taken (0 when it would block), none on failure.
  using WriteSome = std::function<std::optional<std::size_t>(std::string_view bytes)>;

  // Writes to a non-blocking descriptor: a socket (which never raises SIGPIPE) or any other.
  static WriteSome writesTo(int fd, bool socket);

  // failed: told once when a write fails; what waits is dropped then.
  FdWriter(int fd, WriteSome writeSome, std::function<void()> failed);

  void send(std::string_view bytes);
  // Drops what waits; nothing more is written.
  void stop();
  std::size_t waiting() const { return m_waiting.size(); }

private:
  void flush();

  int m_fd;
  WriteSome m_writeSome;
  std::function<void()> m_failed;
  std::string m_waiting;
  bool m_stopped = false;
  SourceHandle m_watch;
};

} // namespace vesk
