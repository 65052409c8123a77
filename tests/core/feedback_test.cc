#include "app/core/feedback.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using Clock = std::chrono::system_clock;

// The body of a feedback link, decoded.
std::string bodyOf(const std::string& uri) {
  const std::string marker = "&body=";
  const auto at = uri.find(marker);
  EXPECT_NE(at, std::string::npos);
  char* decoded = g_uri_unescape_string(uri.c_str() + at + marker.size(), nullptr);
  std::string body = decoded ? decoded : "";
  g_free(decoded);
  return body;
}

TEST(ErrorRingTest, EntryHasTimeErrorAndFirstFourStackLines) {
  struct Case {
    std::optional<std::string> stack;
    std::string expectedTail;
  };
  const Case cases[] = {
      {std::nullopt, "StateError: boom\n"},
      {std::string("#0 a\n#1 b"), "StateError: boom\n#0 a\n#1 b"},
      {std::string("#0\n#1\n#2\n#3\n#4\n#5\n#6\n#7\n#8\n#9\n#10\n#11\n#12\n#13\n#14\n#15\n#16\n"
                   "#17\n#18\n#19"),
       "StateError: boom\n#0\n#1\n#2\n#3"},
  };
  // 2026-12-15T02:18:06.042Z
  const auto at = Clock::time_point(std::chrono::milliseconds(1797301086042));
  for (const Case& c : cases) {
    ErrorRing ring;
    ring.record("StateError: boom", c.stack, at);
    ASSERT_EQ(ring.entries().size(), 1u);
    EXPECT_EQ(ring.entries()[0], "2026-12-15T02:18:06.042Z " + c.expectedTail);
  }
}

TEST(ErrorRingTest, SixthErrorDropsTheFirst) {
  ErrorRing ring;
  for (int i = 1; i <= 6; ++i) ring.record("error " + std::to_string(i), std::nullopt, Clock::now());
  ASSERT_EQ(ring.entries().size(), 5u);
  EXPECT_NE(ring.entries().front().find("error 2\n"), std::string::npos);
  EXPECT_NE(ring.entries().back().find("error 6\n"), std::string::npos);
}

TEST(ErrorRingTest, RecordErrorFillsTheProcessRing) {
  recordError("first", std::nullopt);
  recordError("second", std::string_view("frame"));
  const std::vector<std::string> entries = recent();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_TRUE(g_regex_match_simple(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z first\n$)",
                                   entries[entries.size() - 2].c_str(), G_REGEX_DOLLAR_ENDONLY,
                                   GRegexMatchFlags(0)));
  EXPECT_NE(entries.back().find(" second\nframe"), std::string::npos);
}

TEST(FeedbackTest, BuildLabelNamesProductVersionAndSystem) {
  EXPECT_EQ(buildLabel(), "Vesk 0.1.3 on linux");
  EXPECT_EQ(operatingSystemVersion().rfind("Linux ", 0), 0u);
}

TEST(FeedbackTest, LinkWithoutErrorsHasNoErrorPart) {
  const std::string uri = feedbackUriFor(ErrorRing{}, "Linux 6.1.0 #1 SMP");
  EXPECT_EQ(uri.rfind("mailto:feedback@vesk.dev?subject=Vesk%20feedback&body=", 0), 0u);
  EXPECT_EQ(bodyOf(uri), "\n\n---\nVesk 0.1.3 on linux Linux 6.1.0 #1 SMP");
  EXPECT_NE(uri.find("body=%0A%0A---%0AVesk%200.1.3%20on%20linux%20Linux%206.1.0%20%231%20SMP"),
            std::string::npos);
}

TEST(FeedbackTest, ErrorsAppearNewestFirst) {
  ErrorRing ring;
  const auto at = Clock::time_point(std::chrono::milliseconds(0));
  for (int i = 1; i <= 5; ++i) ring.record("error " + std::to_string(i), std::nullopt, at);
  const std::string body = bodyOf(feedbackUriFor(ring, "Linux"));
  std::string expected = "\n\n---\nVesk 0.1.3 on linux Linux\n\nRecent errors:\n";
  for (int i = 5; i >= 1; --i) {
    expected += "1970-01-01T00:00:00.000Z error " + std::to_string(i) + "\n";
    if (i > 1) expected += "\n\n";
  }
  EXPECT_EQ(body, expected);
}

TEST(FeedbackTest, BodyIsCutTo1500CharactersBeforeEncoding) {
  const std::string prefix = "\n\n---\nVesk 0.1.3 on linux Linux\n\nRecent errors:\n";
  const std::string stamp = "1970-01-01T00:00:00.000Z ";
  struct Case {
    std::size_t errorLength;
    std::size_t expectedLength;
  };
  // One character short of the limit, exactly at it, one over it, and far over it (which cuts
  // the entry in the middle).
  const std::size_t fits = 1500 - prefix.size() - stamp.size() - 1;
  const Case cases[] = {{fits - 1, 1499}, {fits, 1500}, {fits + 1, 1500}, {3000, 1500}};
  for (const Case& c : cases) {
    ErrorRing ring;
    ring.record(std::string(c.errorLength, 'e'), std::nullopt, Clock::time_point{});
    const std::string body = bodyOf(feedbackUriFor(ring, "Linux"));
    EXPECT_EQ(body.size(), c.expectedLength) << "error of " << c.errorLength;
    EXPECT_EQ(body.rfind(prefix + stamp + "eee", 0), 0u);
  }
}

TEST(FeedbackTest, CutNeverSplitsACharacter) {
  ErrorRing ring;
  std::string error;
  for (int i = 0; i < 2000; ++i) error += "\u00E9"; // two bytes each
  ring.record(error, std::nullopt, Clock::time_point{});
  const std::string body = bodyOf(feedbackUriFor(ring, "Linux"));
  EXPECT_TRUE(g_utf8_validate(body.c_str(), static_cast<gssize>(body.size()), nullptr));
  EXPECT_EQ(g_utf8_strlen(body.c_str(), static_cast<gssize>(body.size())), 1500);
}

TEST(FeedbackTest, UriComponentEncoding) {
  EXPECT_EQ(encodeUriComponent("a b\nc"), "a%20b%0Ac");
  EXPECT_EQ(encodeUriComponent("-_.!~*'()"), "-_.!~*'()");
  EXPECT_EQ(encodeUriComponent("&=?#/:@+"), "%26%3D%3F%23%2F%3A%40%2B");
  EXPECT_EQ(encodeUriComponent("\u00E9"), "%C3%A9");
}

} // namespace
} // namespace vesk
