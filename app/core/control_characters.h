#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Whether text holds a control character: C0 (below U+0020), DEL or C1 (U+0080 to U+009F, also
// as a lone byte that is not UTF-8). Typed into a terminal, such characters act (erase the line,
// end it) before any quoting can.
bool hasControlCharacters(std::string_view text);

// text as a person should read it when it came from elsewhere: control characters, and the
// characters that reorder text from right to left or hide its direction, are written out as
// escapes ("\x1B", "\u202E"), so that what is shown is what is there. Bytes that are not UTF-8
// pass through unchanged.
std::string escapedControls(std::string_view text);

// text without its control characters and direction characters (those escapedControls writes
// out), for a short text from elsewhere that is kept and shown as it is.
std::string withoutControls(std::string_view text);

} // namespace vesk
