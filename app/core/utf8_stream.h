#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Turns a stream of bytes that should be UTF-8, arriving in arbitrary pieces, into valid UTF-8
// text: a character split between two pieces is joined, bytes that are not UTF-8 become U+FFFD,
// as a terminal shows them, and NUL bytes, which a terminal ignores, are left out.
class Utf8Stream {
public:
  // The text of bytes, after what an earlier piece left unfinished; an unfinished character at
  // the end waits for the next piece.
  std::string decode(std::string_view bytes);

private:
  std::string m_unfinished;
};

// The length of valid UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

} // namespace vesk
