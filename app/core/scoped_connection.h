#pragma once

#include <sigc++/connection.h>

#include <utility>

namespace vesk {

// Disconnects a sigc++ connection when it goes out of scope (sigc++ 2 has no such owner).
// Disconnecting after the signal itself is gone is harmless.
class ScopedConnection {
public:
  ScopedConnection() = default;
  explicit ScopedConnection(sigc::connection connection) : m_connection(std::move(connection)) {}
  ScopedConnection(ScopedConnection&& other) noexcept
      : m_connection(std::exchange(other.m_connection, {})) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      m_connection.disconnect();
      m_connection = std::exchange(other.m_connection, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { m_connection.disconnect(); }

  bool connected() const { return m_connection.connected(); }
  void disconnect() { m_connection.disconnect(); }

private:
  sigc::connection m_connection;
};

} // namespace vesk
