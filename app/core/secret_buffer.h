#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk {

// Holds a secret (password, key, token) in memory from sodium_malloc: guarded pages, never
// swapped where the system allows, and wiped when released. Move-only, so a secret has one
// owner; read it through view() or bytes() without copying it into long-lived strings.
class SecretBuffer {
public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::size_t size);
  explicit SecretBuffer(std::string_view text);
  explicit SecretBuffer(std::span<const std::uint8_t> bytes);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer();

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::uint8_t* data() noexcept { return m_data; }
  const std::uint8_t* data() const noexcept { return m_data; }
  std::span<const std::uint8_t> bytes() const noexcept { return {m_data, m_size}; }
  std::string_view view() const noexcept {
    return {reinterpret_cast<const char*>(m_data), m_size};
  }

  // A copy of text followed by a NUL, for C interfaces that take a C string; size() counts
  // the NUL.
  static SecretBuffer cString(std::string_view text);
  const char* c_str() const noexcept { return reinterpret_cast<const char*>(m_data); }

  // Constant-time comparison of contents.
  bool operator==(const SecretBuffer& other) const noexcept;

private:
  void release() noexcept;
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

} // namespace vesk
