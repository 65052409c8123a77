#include "app/core/control_characters.h"

#include <glib.h>

#include <cstdio>

namespace vesk {
namespace {

bool isControl(gunichar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The marks, embeddings, overrides and isolates of the Unicode bidirectional algorithm.
bool isDirectionControl(gunichar c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The character at the front of text and its length in bytes; a byte that does not start a
// UTF-8 character is taken alone, as no character.
std::pair<gunichar, std::size_t> characterAt(std::string_view text) {
  const auto first = static_cast<unsigned char>(text.front());
  if (first < 0x80) return {first, 1};
  const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    return {static_cast<gunichar>(-1), 1};
  }
  return {c, static_cast<std::size_t>(g_utf8_skip[first])};
}

// text with each control and direction character written out as an escape, or left out.
std::string withControlsTreated(std::string_view text, bool escape) {
  std::string treated;
  treated.reserve(text.size());
  while (!text.empty()) {
    const auto [c, length] = characterAt(text);
    const bool character = c != static_cast<gunichar>(-1);
    if (character && (isControl(c) || isDirectionControl(c))) {
      if (escape) {
        char written[16];
        std::snprintf(written, sizeof written, c < 0x80 ? "\\x%02X" : "\\u%04X",
                      static_cast<unsigned>(c));
        treated += written;
      }
    } else {
      treated.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return treated;
}

} // namespace

bool hasControlCharacters(std::string_view text) {
  while (!text.empty()) {
    const auto [c, length] = characterAt(text);
    // A lone byte from 0x80 to 0x9F is a C1 control to a terminal that does not read UTF-8.
    const auto byte = static_cast<unsigned char>(text.front());
    if (c == static_cast<gunichar>(-1) ? byte >= 0x80 && byte <= 0x9F : isControl(c)) return true;
    text.remove_prefix(length);
  }
  return false;
}

std::string escapedControls(std::string_view text) { return withControlsTreated(text, true); }

std::string withoutControls(std::string_view text) { return withControlsTreated(text, false); }

} // namespace vesk
