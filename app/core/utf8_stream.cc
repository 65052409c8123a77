#include "app/core/utf8_stream.h"

#include <glib.h>

#include <string>

namespace vesk {
namespace {

// How many bytes a character starting with lead takes (0 when lead cannot start one).
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Where an unfinished character at the end of text starts (text.size() when there is none): a
// lead byte followed by fewer continuation bytes than it needs.
std::size_t unfinishedTail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xc0) == 0x80) continue; // a continuation byte: look further back
    const std::size_t needed = sequenceLength(c);
    return needed > back ? text.size() - back : text.size();
  }
  return text.size();
}

} // namespace

std::string Utf8Stream::decode(std::string_view bytes) {
  std::string text = std::move(m_unfinished);
  text.append(bytes);
  const std::size_t end = unfinishedTail(text);
  m_unfinished.assign(text, end);
  text.resize(end);
  std::erase(text, '\0'); // terminals ignore it, and text never holds it
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string made(valid);
  g_free(valid);
  return made;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xc0) != 0x80) ++units; // each character counts once...
    if (byte >= 0xf0) ++units;          // ...and one beyond the basic plane twice
  }
  return units;
}

} // namespace vesk
