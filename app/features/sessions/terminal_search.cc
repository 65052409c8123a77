#include "app/features/sessions/terminal_search.h"

#include <glib.h>

namespace vesk {
namespace {

// A line as the terminal lays it out: its characters (folded when case does not count) and
// the cell each one starts in: wide characters take two cells, a combining mark shares its
// base's, and a tab reaches the next tab stop (every eight columns).
struct Cells {
  std::u32string characters;
  std::vector<std::size_t> starts; // one per character, and the end of the line last
};

Cells cellsOf(const std::string& text, bool caseSensitive) {
  Cells cells;
  std::size_t column = 0;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar character = g_utf8_get_char(p);
    cells.starts.push_back(column);
    if (character == '\t') {
      column = (column / 8 + 1) * 8;
    } else if (!g_unichar_iszerowidth(character)) {
      column += g_unichar_iswide(character) ? 2 : 1;
    }
    // Folded one character at a time, so positions stay those of the line as shown.
    if (!caseSensitive) character = g_unichar_tolower(character);
    cells.characters.push_back(character);
  }
  cells.starts.push_back(column);
  return cells;
}

} // namespace

std::vector<FindMatch> findMatches(const std::vector<std::string>& lines, const std::string& text,
                                   bool caseSensitive) {
  std::vector<FindMatch> matches;
  const std::u32string wanted = cellsOf(text, caseSensitive).characters;
  if (wanted.empty()) return matches;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const Cells cells = cellsOf(lines[line], caseSensitive);
    for (std::size_t at = cells.characters.find(wanted); at != std::u32string::npos;
         at = cells.characters.find(wanted, at + wanted.size())) {
      matches.push_back(
          {.line = line, .start = cells.starts[at], .end = cells.starts[at + wanted.size()]});
    }
  }
  return matches;
}

std::string findCounter(std::size_t matches, int current) {
  if (matches == 0) return "No matches";
  return std::to_string(matches - static_cast<std::size_t>(current)) + " of " +
         std::to_string(matches);
}

} // namespace vesk
