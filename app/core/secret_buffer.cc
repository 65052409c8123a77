/*
 * Allocates, fills and releases secret memory through libsodium. The copying constructors delegate
 * to the sized one, which allocates and zeroes. Moves leave the source empty, so release() frees a
 * block once. A size of zero goes with a null pointer.
 */
#include "app/core/secret_buffer.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

namespace vesk {
namespace {

std::uint8_t* allocate(std::size_t size) {
  // Calling sodium_init again is harmless, so every allocation can make sure of it first.
  if (sodium_init() < 0) throw std::bad_alloc();
  if (size == 0) return nullptr;
  auto* memory = static_cast<std::uint8_t*>(sodium_malloc(size));
  if (!memory) throw std::bad_alloc();
  return memory;
}

} // namespace

SecretBuffer::SecretBuffer(std::size_t size) : m_data(allocate(size)), m_size(size) {
  // sodium_malloc fills new memory with a junk pattern, not zeros.
  if (m_data) sodium_memzero(m_data, m_size);
}

SecretBuffer::SecretBuffer(std::string_view text) : SecretBuffer(text.size()) {
  if (m_size) std::memcpy(m_data, text.data(), m_size);
}

SecretBuffer SecretBuffer::cString(std::string_view text) {
  // The extra byte keeps the size above zero, so there is memory for the NUL even when text is
  // empty.
  SecretBuffer copy(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.m_data, text.data(), text.size());
  copy.m_data[text.size()] = 0;
  return copy;
}

SecretBuffer::SecretBuffer(std::span<const std::uint8_t> bytes) : SecretBuffer(bytes.size()) {
  if (m_size) std::memcpy(m_data, bytes.data(), m_size);
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

SecretBuffer::~SecretBuffer() { release(); }

bool SecretBuffer::operator==(const SecretBuffer& other) const noexcept {
  // Only contents are compared in constant time; a difference in size shows at once.
  if (m_size != other.m_size) return false;
  return m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0;
}

void SecretBuffer::release() noexcept {
  if (m_data) sodium_free(m_data); // sodium_free wipes before it frees
  m_data = nullptr;
  m_size = 0;
}

} // namespace vesk
