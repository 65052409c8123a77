#include "app/features/auth/turnstile_check.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TurnstileCheckTest, OnlyTheEndPageWithATokenFinishesTheCheck) {
  EXPECT_EQ(turnstileTokenOf("http://127.0.0.1:8470/turnstile/done?token=abc&theme=dark"), "abc");
  EXPECT_EQ(turnstileTokenOf("https://sync.example.com/base/turnstile/done?theme=light&token=x%2By"),
            "x+y");
  for (const char* other : {"http://127.0.0.1:8470/turnstile/done", // no token: allowed on
                            "http://127.0.0.1:8470/turnstile/done?token=",
                            "http://127.0.0.1:8470/turnstile?token=abc",
                            "http://127.0.0.1:8470/turnstile/done/more?token=abc", "not a url"}) {
    EXPECT_EQ(turnstileTokenOf(other), std::nullopt) << other;
  }
}

// The check's window goes nowhere but the sync server: a link or redirect elsewhere opens nothing.
TEST(TurnstileCheckTest, OnlyAddressesOfTheServerItselfAreOpened) {
  const std::string server = "http://127.0.0.1:8470/";
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8470/turnstile?theme=dark", true},
      {"HTTP://127.0.0.1:8470/turnstile/done?token=x", true},
      {"http://127.0.0.1:8471/turnstile", false},
      {"https://127.0.0.1:8470/turnstile", false},
      {"http://localhost:8470/turnstile", false},
      {"http://127.0.0.1:8470@evil.example/turnstile", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(isOnServer(server, url), allowed) << url;
  EXPECT_TRUE(isOnServer("https://Sync.Example.com", "https://sync.example.com:443/turnstile"));
  EXPECT_FALSE(isOnServer("https://sync.example.com", "http://sync.example.com/turnstile"));
}

} // namespace
} // namespace vesk
