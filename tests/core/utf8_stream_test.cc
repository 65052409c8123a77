// Text from a stream of bytes that should be UTF-8.
#include "app/core/utf8_stream.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Utf8StreamTest, PiecesBecomeValidTextWhereverTheyAreCut) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string text;
  } cases[] = {
      {"plain", {"ab", "c"}, "abc"},
      {"a character cut in two", {"caf\xc3", "\xa9!"}, "caf\xc3\xa9!"},
      {"a four-byte character cut in three", {"\xf0\x9f", "\x98", "\x80"}, "\xf0\x9f\x98\x80"},
      {"a byte that is not UTF-8",
       {"a\xff", "b"},
       "a\xef\xbf\xbd"
       "b"},
      {"a lead byte followed by no continuation",
       {"\xc3", "a"},
       "\xef\xbf\xbd"
       "a"},
      {"NUL bytes", {std::string("a\0b", 3)}, "ab"},
  };
  for (const auto& c : cases) {
    Utf8Stream stream;
    std::string text;
    for (const std::string& piece : c.pieces) text += stream.decode(piece);
    EXPECT_EQ(text, c.text) << c.name;
  }
  EXPECT_EQ(utf16Length("a\xc3\xa9\xf0\x9f\x98\x80"), 4u); // a, e-acute, and a pair for the face
}

} // namespace
} // namespace vesk
