#include "app/features/sessions/terminal_search.h"

#include <glib.h>

namespace vesk {
namespace {

std::string folded(const std::string& text, bool caseSensitive) {
  if (caseSensitive) return text;
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

std::size_t charactersIn(const std::string& text, std::size_t bytes) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(bytes)));
}

} // namespace

std::vector<FindMatch> findMatches(const std::vector<std::string>& lines, const std::string& text,
                                   bool caseSensitive) {
  std::vector<FindMatch> matches;
  if (text.empty()) return matches;
  const std::string wanted = folded(text, caseSensitive);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::string haystack = folded(lines[line], caseSensitive);
    for (std::size_t at = haystack.find(wanted); at != std::string::npos;
         at = haystack.find(wanted, at + wanted.size())) {
      const std::size_t start = charactersIn(haystack, at);
      matches.push_back(
          {.line = line, .start = start, .end = start + charactersIn(wanted, wanted.size())});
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
