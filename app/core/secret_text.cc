/*
 * Wraps a shared, immutable SecretBuffer and treats a null pointer as empty text; the other
 * methods read through view(), which hides the difference.
 */
#include "app/core/secret_text.h"

#include <sodium.h>

#include <algorithm>

namespace vesk {

SecretText::SecretText(std::string_view text) {
  if (!text.empty()) m_buffer = std::make_shared<const SecretBuffer>(text);
}

std::string_view SecretText::view() const noexcept {
  return m_buffer ? m_buffer->view() : std::string_view();
}

bool SecretText::blank() const noexcept {
  const std::string_view text = view();
  // Empty text counts as blank, since all_of holds for an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

bool SecretText::operator==(const SecretText& other) const noexcept {
  const std::string_view mine = view();
  const std::string_view theirs = other.view();
  // sodium_memcmp reads the same count from both, so the sizes must match first.
  if (mine.size() != theirs.size()) return false;
  return mine.empty() || sodium_memcmp(mine.data(), theirs.data(), mine.size()) == 0;
}

} // namespace vesk
