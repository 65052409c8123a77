#include "app/core/password_strength.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(PasswordStrengthTest, RatesLengthWordsAndVariety) {
  struct Case {
    std::string text;
    PasswordStrength strength;
    std::string advice;
  };
  const Case cases[] = {
      {"abcdefghi", PasswordStrength::tooShort, "Use at least 10 characters."},
      {"\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
       PasswordStrength::weak, // five keys are ten UTF-16 units: long enough, nothing more
       "Use more different characters, or several unrelated words."},
      {"maple river stone cloud", PasswordStrength::strong, "A long passphrase is a good choice."},
      {"Tr0ub4dor&3xyzQW", PasswordStrength::strong, "This password is a good length and varied."},
      {"Tr0ub4dor&3x", PasswordStrength::fair, "Add a few more words to make this harder to guess."},
      {"abcdefghijk", PasswordStrength::weak,
       "Four unrelated words beats a short password with symbols."},
      {"aaaaaaaaaaa", PasswordStrength::weak,
       "Use more different characters, or several unrelated words."},
  };
  for (const Case& c : cases) {
    const PasswordAssessment assessment = assessPassword(c.text);
    EXPECT_EQ(assessment.strength, c.strength) << c.text;
    EXPECT_EQ(assessment.advice, c.advice) << c.text;
  }
}

} // namespace
} // namespace vesk
