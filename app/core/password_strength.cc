/*
 * Rates a password in one pass over its UTF-8 characters, gathering the length, the character
 * classes and a list for counting distinct ones. The list is sorted, counted and wiped before any
 * verdict. The verdicts then run from tooShort through strong and fair to weak, and the first
 * match returns, so their order matters.
 */
#include "app/core/password_strength.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <vector>

namespace vesk {
namespace {

std::size_t utf16Length(gunichar c) { return c > 0xFFFF ? 2 : 1; }

// Words of the trimmed text, split at runs of white space, that are longer than 2 characters.
int longWords(std::string_view text) {
  int count = 0;
  std::size_t length = 0;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c)) {
      count += length > 2 ? 1 : 0;
      length = 0;
    } else {
      length += utf16Length(c);
    }
  }
  // The last word has no white space after it, so it is counted here.
  return count + (length > 2 ? 1 : 0);
}

} // namespace

PasswordAssessment assessPassword(std::string_view text) {
  std::size_t length = 0;
  bool lower = false, upper = false, digit = false, other = false;
  // Every character, to count the different ones at the end; wiped before it goes, as it holds
  // the password's characters.
  std::vector<gunichar> characters;
  // Each character takes at least one byte, so the vector never grows; growth would free an old
  // block unwiped.
  characters.reserve(text.size());
  std::string_view valid = text;
  // Text that is not valid UTF-8 is rated as empty, hence tooShort.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) valid = {};
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    length += utf16Length(c);
    characters.push_back(c);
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
  std::sort(characters.begin(), characters.end());
  const auto distinct = static_cast<std::size_t>(
      std::unique(characters.begin(), characters.end()) - characters.begin());
  sodium_memzero(characters.data(), characters.capacity() * sizeof(gunichar));
  if (length < 10) return {PasswordStrength::tooShort, "Use at least 10 characters."};
  const int classes = int(lower) + int(upper) + int(digit) + int(other);
  // Spaces count towards the length: "blue fish swims deep" has 20 and is strong with two classes,
  // while "blue fish swim deep" has 19 and is only fair.
  if (longWords(valid) >= 4 && length >= 20) {
    return {PasswordStrength::strong, "A long passphrase is a good choice."};
  }
  if (length >= 16 && classes >= 3 && distinct >= 10) {
    return {PasswordStrength::strong, "This password is a good length and varied."};
  }
  if (length >= 14 || (length >= 12 && classes >= 3)) {
    return {PasswordStrength::fair, "Add a few more words to make this harder to guess."};
  }
  if (distinct > 4) {
    return {PasswordStrength::weak, "Four unrelated words beats a short password with symbols."};
  }
  return {PasswordStrength::weak, "Use more different characters, or several unrelated words."};
}

} // namespace vesk
