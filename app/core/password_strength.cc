#include "app/core/password_strength.h"

#include <glib.h>

#include <set>

namespace vesk {
namespace {

std::size_t utf16Length(gunichar c) { return c > 0xFFFF ? 2 : 1; }

// Words of the trimmed text, split at runs of white space, that are longer than 2 characters.
int longWords(const std::string& text) {
  int count = 0;
  std::size_t length = 0;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c)) {
      count += length > 2 ? 1 : 0;
      length = 0;
    } else {
      length += utf16Length(c);
    }
  }
  return count + (length > 2 ? 1 : 0);
}

} // namespace

PasswordAssessment assessPassword(const std::string& text) {
  std::size_t length = 0;
  bool lower = false, upper = false, digit = false, other = false;
  std::set<gunichar> distinct;
  const char* valid = text.c_str();
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) valid = "";
  for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    length += utf16Length(c);
    distinct.insert(c);
    if (c >= 'a' && c <= 'z') {
      lower = true;
    } else if (c >= 'A' && c <= 'Z') {
      upper = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      other = true;
    }
  }
  if (length < 10) return {PasswordStrength::tooShort, "Use at least 10 characters."};
  const int classes = int(lower) + int(upper) + int(digit) + int(other);
  if (longWords(valid) >= 4 && length >= 20) {
    return {PasswordStrength::strong, "A long passphrase is a good choice."};
  }
  if (length >= 16 && classes >= 3 && distinct.size() >= 10) {
    return {PasswordStrength::strong, "This password is a good length and varied."};
  }
  if (length >= 14 || (length >= 12 && classes >= 3)) {
    return {PasswordStrength::fair, "Add a few more words to make this harder to guess."};
  }
  if (distinct.size() > 4) {
    return {PasswordStrength::weak, "Four unrelated words beats a short password with symbols."};
  }
  return {PasswordStrength::weak, "Use more different characters, or several unrelated words."};
}

} // namespace vesk
