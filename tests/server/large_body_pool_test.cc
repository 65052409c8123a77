// How the memory for large request bodies is shared out.
#include "server/large_body_pool.h"

#include <gtest/gtest.h>

namespace vesk::sync {
namespace {

TEST(LargeBodyPoolTest, NoAccountOrClientTakesMoreThanAQuarterAndSharesComeBack) {
  // A quarter is 100, which the first take uses up for both its account and its client.
  LargeBodyPool pool(400);
  const auto a1 = pool.take(100, "account a", "client 1");
  ASSERT_TRUE(a1);
  EXPECT_FALSE(pool.take(1, "account a", "client 2")) << "the account's quarter is taken";
  EXPECT_FALSE(pool.take(1, "account b", "client 1")) << "the client's quarter is taken";
  const auto b2 = pool.take(100, "account b", "client 2");
  const auto c3 = pool.take(100, "account c", "client 3");
  const auto d4 = pool.take(60, "account d", "client 4");
  ASSERT_TRUE(b2 && c3 && d4);
  // 100 + 100 + 100 + 60 leaves 40 of the 400, so 41 is refused and 40 just fits.
  EXPECT_FALSE(pool.take(41, "account e", "client 5")) << "the pool itself is nearly full";
  EXPECT_TRUE(pool.take(40, "account e", "client 5"));

  pool.giveBack(*a1);
  EXPECT_TRUE(pool.take(100, "account a", "client 1"));
  pool.giveBack(*d4);
  // Only the returned 60 is free. Account d could hold 100, so it is the pool that refuses 61.
  EXPECT_FALSE(pool.take(61, "account d", "client 4")) << "more than was given back";
  EXPECT_TRUE(pool.take(60, "account d", "client 4"));
}

} // namespace
} // namespace vesk::sync
