#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk {

// Builds bytes in the SSH wire encoding (RFC 4251: uint32, string, mpint). The bytes may be
// secret (a private key section): the buffer is reserved large enough up front never to move,
// and wiped when the writer goes.
class SshWireWriter {
public:
  SshWireWriter();
  ~SshWireWriter();
  SshWireWriter(const SshWireWriter&) = delete;
  SshWireWriter& operator=(const SshWireWriter&) = delete;

  void uint32(std::uint32_t value);
  void string(std::span<const std::uint8_t> bytes);
  void string(std::string_view text);
  // A non-negative integer given as its big-endian magnitude.
  void mpint(std::span<const std::uint8_t> magnitude);
  void raw(std::span<const std::uint8_t> bytes);
  void byte(std::uint8_t value);

  std::span<const std::uint8_t> bytes() const { return m_bytes; }
  std::span<std::uint8_t> bytes() { return m_bytes; }
  std::size_t size() const { return m_bytes.size(); }

private:
  std::vector<std::uint8_t> m_bytes;
};

} // namespace vesk
