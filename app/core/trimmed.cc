#include "app/core/trimmed.h"

namespace vesk {

std::string_view trimmedView(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string trimmed(std::string_view text) { return std::string(trimmedView(text)); }

} // namespace vesk
