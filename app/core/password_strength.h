#pragma once

#include <string>
#include <string_view>

namespace vesk {

enum class PasswordStrength { tooShort, weak, fair, strong };

struct PasswordAssessment {
  PasswordStrength strength;
  std::string advice; // one sentence
};

// Rates a master password as it is typed: its length (in UTF-16 code units), its words, the
// kinds of characters it mixes and how many different ones it has. Only tooShort stops an
// account from being created. It reads the text where it is; the characters it sorts to count
// the different ones are wiped before it returns.
PasswordAssessment assessPassword(std::string_view text);

} // namespace vesk
