#include "app/core/state/observable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(ObservableTest, SubscriberGetsCurrentValueAtOnceThenEveryChange) {
  Observable<std::string> status("starting");
  std::vector<std::string> seen;
  ScopedConnection connection = status.subscribe([&](const std::string& s) { seen.push_back(s); });
  status.set("locked");
  status.set("unlocked");
  EXPECT_EQ(seen, (std::vector<std::string>{"starting", "locked", "unlocked"}));
  EXPECT_EQ(status.value(), "unlocked");
}

TEST(ObservableTest, SubscriptionEndsWithItsConnection) {
  Observable<int> count(0);
  int calls = 0;
  {
    ScopedConnection connection = count.subscribe([&](int) { ++calls; });
    count.set(1);
  }
  count.set(2);
  EXPECT_EQ(calls, 2);
}

TEST(ObservableTest, SubscriberMayEndItsOwnSubscriptionWhileBeingTold) {
  Observable<int> count(0);
  std::optional<ScopedConnection> connection;
  int calls = 0;
  connection = count.subscribe([&](int value) {
    ++calls;
    if (value == 1) connection.reset();
  });
  count.set(1);
  count.set(2);
  EXPECT_EQ(calls, 2);
}

TEST(ObservableTest, ConnectionOutlivingTheObservableIsHarmless) {
  ScopedConnection connection;
  {
    Observable<int> count(0);
    connection = count.subscribe([](int) {});
  }
  connection.disconnect();
  EXPECT_FALSE(connection.connected());
}

} // namespace
} // namespace vesk
