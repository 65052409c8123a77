// The sync service's rules on abuse and housekeeping, on a clock the test moves.
#include "server/rate_limiter.h"
#include "tests/server/service_harness.h"

#include <gtest/gtest.h>

namespace vesk::sync::testing {
namespace {

constexpr std::int64_t kHour = 60 * 60 * 1000;

TEST(SyncServiceTest, ExpiredCodesTokensAndAttemptsAreForgotten) {
  ServiceHarness harness;
  for (int i = 0; i < 50; ++i) {
    const std::string email = "user" + std::to_string(i) + "@example.com";
    EXPECT_EQ(harness
                  .call("POST", "/api/v1/auth/email/start",
                        Json{{"email", email}, {"purpose", "register"}})
                  .status,
              200u);
    EXPECT_EQ(harness.call("POST", "/turnstile/pass").status, 303u);
  }
  harness.service().sweep();
  EXPECT_EQ(harness.rows("email_codes"), 50); // still valid
  EXPECT_EQ(harness.rows("human_tokens"), 50);
  harness.now += 2 * kHour;
  harness.service().sweep();
  EXPECT_EQ(harness.rows("email_codes"), 0);
  EXPECT_EQ(harness.rows("human_tokens"), 0);
}

TEST(SyncServiceTest, ARateLimiterKeepsOnlyKeysWithRecentEvents) {
  RateLimiter limiter(5, 1000);
  for (int i = 0; i < 100; ++i) limiter.record("old" + std::to_string(i), 0);
  limiter.record("recent", 600);
  limiter.prune(1000);
  EXPECT_EQ(limiter.keys(), 1u);
  limiter.prune(1600);
  EXPECT_EQ(limiter.keys(), 0u);
}

} // namespace
} // namespace vesk::sync::testing
