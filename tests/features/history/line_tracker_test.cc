// The typed line as the tracker follows it from keystrokes and pastes alone.
#include "app/features/history/line_tracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(LineTrackerTest, FollowsWhatIsTypedUpToEnter) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces; // as the emulator sends them
    std::optional<std::string> completed;
  };
  const std::string longLine(LineTracker::kMostBytes + 1, 'x');
  const Case cases[] = {
      {"typed", {"l", "s", "\r"}, "ls"},
      {"corrected with backspace", {"l", "x", "\x7f", "s", "\r"}, "ls"},
      {"corrected with Ctrl+H", {"l", "x", "\x08", "s", "\r"}, "ls"},
      {"a character of several bytes taken back whole", {"caf\xc3\xa9", "\x7f", "e", "\r"},
       "cafe"},
      {"recalled with Up", {"l", "s", "\x1b[A", "\r"}, std::nullopt},
      {"edited with Left", {"echo x", "\x1b[D", "y", "\r"}, std::nullopt},
      {"completed with Tab", {"ec", "\t", "\r"}, std::nullopt},
      {"emptied with Ctrl+U and typed again", {"ab", "\x15", "cd", "\r"}, "cd"},
      {"trusted again after Ctrl+C", {"l", "\x1b[A", "\x03", "pwd\r"}, "pwd"},
      {"a bracketed paste", {"\x1b[200~echo hi\x1b[201~", "\r"}, "echo hi"},
      {"a paste of two lines", {"\x1b[200~echo a\recho b\x1b[201~", "\r"}, std::nullopt},
      {"a paste with a line feed", {"\x1b[200~echo a\necho b\x1b[201~", "\r"}, std::nullopt},
      {"a line feed outside a paste ends the line", {"ls\n"}, "ls"},
      {"an empty line", {"\r"}, std::nullopt},
      {"longer than the tracker holds", {longLine, "\r"}, std::nullopt},
  };
  for (const Case& c : cases) {
    LineTracker tracker;
    std::optional<std::string> completed;
    for (const std::string& piece : c.pieces) {
      if (std::optional<std::string> line = tracker.feed(piece)) completed = line;
    }
    EXPECT_EQ(completed, c.completed) << c.name;
    EXPECT_EQ(tracker.current(), std::string()) << c.name << ": a new line after Enter";
  }
}

TEST(LineTrackerTest, TheCurrentLineIsNoneWhileUntrustworthy) {
  LineTracker tracker;
  EXPECT_EQ(tracker.feed("git st"), std::nullopt);
  EXPECT_EQ(tracker.current(), "git st");
  tracker.feed("\x1b[D");
  EXPECT_EQ(tracker.current(), std::nullopt);
  tracker.feed("\x7f");
  EXPECT_EQ(tracker.current(), std::nullopt) << "a backspace does not make it known again";
  // Several lines in one piece: the last one completed.
  EXPECT_EQ(tracker.feed("\rls\rpwd\r"), "pwd");
}

} // namespace
} // namespace vesk
