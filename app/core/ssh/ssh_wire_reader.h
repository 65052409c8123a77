#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vesk {

// Reads the SSH wire encoding (RFC 4251) from bytes; each read gives nothing once the bytes run
// out, and the reader stays exhausted.
class SshWireReader {
public:
  explicit SshWireReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::optional<std::uint8_t> byte();
  std::optional<std::uint32_t> uint32();
  std::optional<std::uint64_t> uint64();
  std::optional<std::span<const std::uint8_t>> string();
  std::optional<std::string_view> text(); // a string, as characters

  bool failed() const { return m_failed; }
  std::size_t offset() const { return m_offset; }
  bool atEnd() const { return m_offset == m_bytes.size(); }

private:
  std::optional<std::span<const std::uint8_t>> take(std::size_t count);

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_offset = 0;
  bool m_failed = false;
};

} // namespace vesk
