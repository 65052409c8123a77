#include "app/core/ssh/ssh_wire_reader.h"

namespace vesk {

std::optional<std::span<const std::uint8_t>> SshWireReader::take(std::size_t count) {
  if (m_failed || m_bytes.size() - m_offset < count) {
    m_failed = true;
    return std::nullopt;
  }
  const auto taken = m_bytes.subspan(m_offset, count);
  m_offset += count;
  return taken;
}

std::optional<std::uint8_t> SshWireReader::byte() {
  const auto bytes = take(1);
  if (!bytes) return std::nullopt;
  return (*bytes)[0];
}

std::optional<std::uint32_t> SshWireReader::uint32() {
  const auto bytes = take(4);
  if (!bytes) return std::nullopt;
  return (std::uint32_t((*bytes)[0]) << 24) | (std::uint32_t((*bytes)[1]) << 16) |
         (std::uint32_t((*bytes)[2]) << 8) | (*bytes)[3];
}

std::optional<std::uint64_t> SshWireReader::uint64() {
  const auto high = uint32();
  const auto low = uint32();
  if (!high || !low) return std::nullopt;
  return (std::uint64_t(*high) << 32) | *low;
}

std::optional<std::span<const std::uint8_t>> SshWireReader::string() {
  const auto length = uint32();
  if (!length) return std::nullopt;
  return take(*length);
}

std::optional<std::string_view> SshWireReader::text() {
  const auto bytes = string();
  if (!bytes) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

} // namespace vesk
