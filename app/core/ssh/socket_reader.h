#pragma once

#include "app/core/async/task.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Reads a proxy's reply from a non-blocking socket without taking a byte past it: what follows
// (the SSH server's first words) stays in the socket for the SSH library. Raises ProxyFailure
// "The proxy closed the connection." when the proxy closes first.
class SocketReader {
public:
  explicit SocketReader(int fd) : m_fd(fd) {}

  // Exactly count bytes.
  Task<std::string> read(std::size_t count);
  // Everything up to and including the first pattern; ProxyFailure "The proxy sent an oversized
  // reply." once more than limit bytes came without it.
  Task<std::string> readUntil(std::string pattern, std::size_t limit);
  // Sends all of bytes.
  Task<void> write(std::string bytes);

private:
  int m_fd;
};

} // namespace vesk
