#include "app/features/sessions/terminal_search.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TerminalSearchTest, MatchesWithoutOverlapAndWithOrWithoutCase) {
  const std::vector<std::string> buffer{"error: x", "no Error here", "ok"};
  EXPECT_EQ(findMatches(buffer, "ERROR", false), (std::vector<FindMatch>{{0, 0, 5}, {1, 3, 8}}));
  EXPECT_EQ(findMatches(buffer, "Error", true), (std::vector<FindMatch>{{1, 3, 8}}));
  EXPECT_EQ(findMatches({"aaaa"}, "aa", false), (std::vector<FindMatch>{{0, 0, 2}, {0, 2, 4}}));
  EXPECT_TRUE(findMatches(buffer, "", false).empty());
  // Columns are cells: "é" takes one, a wide "日" two; folding keeps each character's place.
  EXPECT_EQ(findMatches({"é x"}, "x", false), (std::vector<FindMatch>{{0, 2, 3}}));
  EXPECT_EQ(findMatches({"日本 ok"}, "ok", false), (std::vector<FindMatch>{{0, 5, 7}}));
  EXPECT_EQ(findMatches({"İx"}, "x", false), (std::vector<FindMatch>{{0, 1, 2}}));
  // A tab reaches the next tab stop; a combining mark shares its base's cell.
  EXPECT_EQ(findMatches({"ab\tx"}, "x", false), (std::vector<FindMatch>{{0, 8, 9}}));
  EXPECT_EQ(findMatches({"e\u0301 x"}, "x", false), (std::vector<FindMatch>{{0, 2, 3}}));
}

TEST(TerminalSearchTest, TheCounterCountsFromTheBottom) {
  EXPECT_EQ(findCounter(0, -1), "No matches");
  EXPECT_EQ(findCounter(2, 1), "1 of 2"); // the bottom-most match is current
  EXPECT_EQ(findCounter(2, 0), "2 of 2");
}

} // namespace
} // namespace vesk
