#include "app/core/ssh/ssh_wire_writer.h"

#include <sodium.h>

namespace vesk {

namespace {
// Larger than any key this writer builds (an RSA 4096 private section is about 2.4 KB).
constexpr std::size_t kCapacity = 16384;
} // namespace

SshWireWriter::SshWireWriter() { m_bytes.reserve(kCapacity); }

SshWireWriter::~SshWireWriter() {
  if (!m_bytes.empty()) sodium_memzero(m_bytes.data(), m_bytes.size());
}

void SshWireWriter::uint32(std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(value >> shift));
}

void SshWireWriter::string(std::span<const std::uint8_t> bytes) {
  uint32(static_cast<std::uint32_t>(bytes.size()));
  raw(bytes);
}

void SshWireWriter::string(std::string_view text) {
  string(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SshWireWriter::mpint(std::span<const std::uint8_t> magnitude) {
  std::size_t first = 0;
  while (first < magnitude.size() && magnitude[first] == 0) ++first;
  const auto digits = magnitude.subspan(first);
  const bool highBit = !digits.empty() && (digits[0] & 0x80);
  uint32(static_cast<std::uint32_t>(digits.size() + (highBit ? 1 : 0)));
  if (highBit) byte(0); // keeps it positive in two's complement
  raw(digits);
}

void SshWireWriter::raw(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void SshWireWriter::byte(std::uint8_t value) { m_bytes.push_back(value); }

} // namespace vesk
