#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

// One occurrence of the find text: its buffer line and its columns [start, end).
struct FindMatch {
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const FindMatch&) const = default;
};

// Every occurrence of text in the lines, oldest line first, each line searched from its start
// with each search resuming where the previous match ended ("aa" in "aaaa" is found twice).
// Letter case counts only when caseSensitive. Columns are the terminal's cells: a wide
// character (CJK, many emoji) takes two.
std::vector<FindMatch> findMatches(const std::vector<std::string>& lines, const std::string& text,
                                   bool caseSensitive);

// What the counter shows: "No matches", or the current match's place counted from the bottom
// ("1 of 3" is the bottom-most).
std::string findCounter(std::size_t matches, int current);

} // namespace vesk
