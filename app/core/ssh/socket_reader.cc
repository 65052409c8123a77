/*
 * Moves bytes over a non-blocking socket in coroutines: the loops try the system call first and
 * suspend on fdReady when it reports EAGAIN, so waiting does not hold the thread. readUntil()
 * peeks to find where a message ends and lets read() take exactly that much, while both public
 * writes go through send().
 */
#include "app/core/ssh/socket_reader.h"

#include "app/core/async/fd_ready.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vesk {
namespace {

[[noreturn]] void socketFailed() { throw std::runtime_error(g_strerror(errno)); }

} // namespace

Task<std::string> SocketReader::read(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    const ssize_t got = ::recv(m_fd, bytes.data() + have, count - have, 0);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
    } else if (got == 0) {
      throw PeerClosedError();
    } else if (errno == EAGAIN) {
      co_await fdReady(m_fd, G_IO_IN);
    } else if (errno != EINTR) {
      socketFailed();
    }
  }
  co_return bytes;
}

// Looks at what has arrived without taking it; takes only what lies before the pattern's end,
// or everything when the pattern is not there yet (so that waiting waits for new bytes).
Task<std::string> SocketReader::readUntil(std::string pattern, std::size_t limit) {
  std::string taken;
  // One look can cover limit bytes plus a whole pattern.
  std::vector<char> window(limit + pattern.size());
  while (true) {
    const ssize_t seen = ::recv(m_fd, window.data(), window.size(), MSG_PEEK);
    if (seen == 0) throw PeerClosedError();
    if (seen < 0) {
      if (errno == EAGAIN) co_await fdReady(m_fd, G_IO_IN);
      else if (errno != EINTR) socketFailed();
      continue;
    }
    const std::string combined = taken + std::string(window.data(), static_cast<std::size_t>(seen));
    // The pattern may straddle two looks, so the search restarts pattern.size() - 1 bytes before
    // the end of what was taken.
    const std::size_t from = taken.size() >= pattern.size() ? taken.size() - pattern.size() + 1 : 0;
    const std::size_t found = combined.find(pattern, from);
    // With 10 bytes taken and a 4-byte pattern found at 8, 8 + 4 - 10 leaves 2 to take.
    const std::size_t wanted = found == std::string::npos
                                   ? static_cast<std::size_t>(seen)
                                   : found + pattern.size() - taken.size();
    taken += co_await read(wanted);
    if (found != std::string::npos) co_return taken;
    if (taken.size() > limit) throw OversizedReplyError();
  }
}

// The by-value string lives in this coroutine's frame, so the view send() holds stays valid across
// suspensions.
Task<void> SocketReader::write(std::string bytes) { co_await send(bytes); }

Task<void> SocketReader::writeSecret(const SecretBuffer& bytes) { co_await send(bytes.view()); }

Task<void> SocketReader::send(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // could end the process.
    const ssize_t count = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EAGAIN) {
      co_await fdReady(m_fd, G_IO_OUT);
    } else if (count < 0 && errno != EINTR) {
      socketFailed();
    }
  }
}

} // namespace vesk
