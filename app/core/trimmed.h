#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text without the white space (blanks, tabs, line ends) at either end.
std::string trimmed(std::string_view text);
// The same, as a part of text (nothing copied: for secrets).
std::string_view trimmedView(std::string_view text);

} // namespace vesk
