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

} // namespace
} // namespace vesk
