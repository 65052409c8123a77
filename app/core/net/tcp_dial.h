#pragma once

#include "app/core/async/task.h"
#include "app/core/unique_fd.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace vesk {

// A TCP connection that could not be made; what() is the system's text.
class SocketError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Connects to host:port (names resolved without blocking the loop) and gives the connected,
// non-blocking socket with TCP keepalive and no send delay. Raises SocketError when the
// connection is refused or unreachable, TimeoutError after limit.
Task<UniqueFd> dialTcp(std::string host, int port, std::chrono::milliseconds limit);

} // namespace vesk
