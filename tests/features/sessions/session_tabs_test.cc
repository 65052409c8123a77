#include "app/features/sessions/session_tabs.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Panes = std::vector<std::string>;

TEST(SessionTabsTest, TabsGoAfterTheirNeighbourOrAtTheEnd) {
  SessionTabs tabs;
  tabs.addTab("a");
  tabs.addTab("b");
  tabs.addTab("c", "a");       // right after a's tab
  tabs.addTab("d", "nowhere"); // after a session in no tab: at the end
  std::vector<std::string> order;
  for (const SessionTab& tab : tabs.tabs().value()) order.push_back(tab.panes.front());
  EXPECT_EQ(order, (Panes{"a", "c", "b", "d"}));
  const SessionTab& first = tabs.tabs().value().front();
  EXPECT_EQ(first.focused, "a");
  EXPECT_EQ(first.axis, PaneAxis::horizontal);
  EXPECT_FALSE(first.broadcast);
  EXPECT_EQ(first.id.size(), 36u);
  EXPECT_NE(first.id, tabs.tabs().value()[1].id);
}

TEST(SessionTabsTest, PanesSplitBesideUpToFourKeepingTheFirstAxis) {
  SessionTabs tabs;
  tabs.addTab("a");
  EXPECT_TRUE(tabs.addPane("b", PaneAxis::vertical, "a"));   // split down: a stacked tab
  EXPECT_TRUE(tabs.addPane("c", PaneAxis::horizontal, "a")); // the axis stays vertical
  EXPECT_TRUE(tabs.addPane("d", PaneAxis::horizontal, "c"));
  SessionTab tab = *tabs.tabOf("a");
  EXPECT_EQ(tab.panes, (Panes{"a", "c", "d", "b"}));
  EXPECT_EQ(tab.focused, "d");
  EXPECT_EQ(tab.axis, PaneAxis::vertical);
  EXPECT_FALSE(tabs.addPane("e", PaneAxis::vertical, "b")); // a fifth is refused
  EXPECT_EQ(*tabs.tabOf("a"), tab);
  EXPECT_FALSE(tabs.addPane("e", PaneAxis::vertical, "nowhere"));
  EXPECT_FALSE(tabs.tabOf("e"));
}

TEST(SessionTabsTest, RemovingPanesRefocusesStopsBroadcastAndDropsTheEmptyTab) {
  SessionTabs tabs;
  tabs.addTab("a");
  tabs.addPane("b", PaneAxis::horizontal, "a");
  tabs.addPane("c", PaneAxis::horizontal, "b");
  const std::string id = tabs.tabOf("a")->id;
  tabs.setBroadcast(id, true);
  tabs.focus("b");
  tabs.remove("b"); // the focused pane: the first remaining one is focused
  EXPECT_EQ(tabs.tabOf("a")->panes, (Panes{"a", "c"}));
  EXPECT_EQ(tabs.tabOf("a")->focused, "a");
  EXPECT_TRUE(tabs.tabOf("a")->broadcast);
  tabs.remove("a"); // one pane left: broadcast goes off
  EXPECT_FALSE(tabs.tabOf("c")->broadcast);
  tabs.setBroadcast(id, true); // not for a single pane
  EXPECT_FALSE(tabs.tabOf("c")->broadcast);
  tabs.remove("c");
  EXPECT_TRUE(tabs.tabs().value().empty());
  tabs.remove("c"); // in no tab: nothing
}

} // namespace
} // namespace vesk
