/*
 * Adds a full stop only where trimmed text lacks closing punctuation: "Timed out" gains one,
 * "Retry?" does not.
 */
#include "app/core/sentence.h"

#include "app/core/trimmed.h"

namespace vesk {

std::string asSentence(const std::string& text) {
  std::string sentence = trimmed(text);
  if (!sentence.empty() && sentence.back() != '.' && sentence.back() != '!' &&
      sentence.back() != '?') {
    sentence += '.';
  }
  return sentence;
}

} // namespace vesk
