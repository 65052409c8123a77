#pragma once

#include "app/core/async/task.h"
#include "app/core/secret_buffer.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk {

// The peer closed the connection while more bytes were awaited.
class PeerClosedError : public std::runtime_error {
public:
  PeerClosedError() : std::runtime_error("The peer closed the connection.") {}
};

// More than the allowed bytes came without the awaited pattern.
class OversizedReplyError : public std::runtime_error {
public:
  OversizedReplyError() : std::runtime_error("The reply was longer than allowed.") {}
};

// Reads and writes a peer's messages on a non-blocking socket (a proxy, the SSH agent) without
// taking a byte past what is asked: what follows a proxy's reply (the SSH server's first words)
// stays in the socket for the SSH library. Socket errors raise std::runtime_error.
class SocketReader {
public:
  explicit SocketReader(int fd) : m_fd(fd) {}

  // Exactly count bytes.
  Task<std::string> read(std::size_t count);
  // Everything up to and including the first pattern; OversizedReplyError once more than limit
  // bytes came without it.
  Task<std::string> readUntil(std::string pattern, std::size_t limit);
  // Sends all of bytes.
  Task<void> write(std::string bytes);
  // The same for bytes that carry a secret (a proxy password): no copy of them is made.
  Task<void> writeSecret(const SecretBuffer& bytes);

private:
  Task<void> send(std::string_view bytes);

  int m_fd;
};

} // namespace vesk
