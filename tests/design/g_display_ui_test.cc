#include "app/design/components/g_badge.h"
#include "app/design/components/g_card.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/components/g_progress.h"
#include "app/design/components/g_skeleton.h"
#include "app/design/theme.h"
#include "tests/design/styled_window.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>

namespace vesk::design {
namespace {

using testing::StyledWindow;
using testing::widgetOf;

TEST(GDisplayUiTest, ProgressShowsTheRoundedPercentageWhenKnown) {
  StyledWindow window;
  GProgress& known = window.add<GProgress>("Uploading backup", 0.125);
  GProgress& unknown = window.add<GProgress>("Connecting", std::nullopt);
  window.show();
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(known), "13%"), nullptr);
  EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(widgetOf(known))),
               "13 percent");
  EXPECT_EQ(vesk::testing::findWidget(widgetOf(unknown),
                                      [](GtkWidget* w) {
                                        return GTK_IS_LABEL(w) && gtk_widget_is_visible(w) &&
                                               g_str_has_suffix(gtk_label_get_text(GTK_LABEL(w)),
                                                                "%");
                                      }),
            nullptr);
  for (const auto& [fraction, text] :
       std::vector<std::pair<double, std::string>>{{0.0, "0%"}, {0.005, "1%"}, {1.0, "100%"},
                                                   {0.994, "99%"}}) {
    EXPECT_EQ(GProgress::percentText(fraction), text);
  }
}

TEST(GDisplayUiTest, SkeletonRowsRepeatEveryTwelve) {
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(GSkeletonList::firstBarWidth(row), GSkeletonList::firstBarWidth(row + 12));
    EXPECT_EQ(GSkeletonList::secondBarWidth(row), GSkeletonList::secondBarWidth(row + 12));
  }
  for (int row = 1; row < 12; ++row) {
    const bool sameAsFirst = GSkeletonList::firstBarWidth(row) == GSkeletonList::firstBarWidth(0) &&
                             GSkeletonList::secondBarWidth(row) == GSkeletonList::secondBarWidth(0);
    EXPECT_FALSE(sameAsFirst) << row;
  }
  EXPECT_EQ(GSkeletonList::firstBarWidth(2), 112);
  EXPECT_EQ(GSkeletonList::secondBarWidth(3), 130);

  StyledWindow window;
  GSkeletonList& list = window.add<GSkeletonList>(3);
  window.show();
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widgetOf(list))), "Loading");
}

TEST(GDisplayUiTest, EmptyStateShowsOnlyActionsWithLabelAndCallback) {
  StyledWindow window;
  int created = 0;
  GEmptyState& empty = window.add<GEmptyState>(GEmptyStateOptions{
      .title = "No hosts yet",
      .body = "Add a host to connect to it.",
      .icon = "network-server-symbolic",
      .primaryLabel = "New host",
      .primaryAction = [&] { ++created; },
      .secondaryLabel = "Import SSH config"});
  window.show();
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(empty), "No hosts yet"), nullptr);
  GtkWidget* primary = vesk::testing::findButtonNamed(widgetOf(empty), "New host");
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(vesk::testing::findButtonNamed(widgetOf(empty), "Import SSH config"), nullptr);
  vesk::testing::click(primary);
  EXPECT_EQ(created, 1);
}

TEST(GDisplayUiTest, CardPaddingFollowsTheWindowWidth) {
  for (const auto& [width, padding] : std::vector<std::pair<int, int>>{{600, 16}, {1000, 24}}) {
    StyledWindow window;
    window.window().set_default_size(width, 400);
    Gtk::Label content("Account");
    GCard& card = window.add<GCard>(content);
    window.show();
    vesk::testing::settle();
    EXPECT_EQ(content.property_margin().get_value(), padding) << width;
    // Inside the card's 1-pixel border.
    EXPECT_EQ(content.get_allocation().get_x() - card.get_allocation().get_x(), padding + 1) << width;
  }
}

TEST(GDisplayUiTest, TonesColourBadgesAndBanners) {
  StyledWindow window(Brightness::light);
  const VeskColors& light = VeskColors::light();
  GBadge& badge = window.add<GBadge>("Offline", GTone::warning);
  bool dismissed = false;
  GBanner& banner = window.add<GBanner>(GBannerOptions{
      .message = "The vault could not be saved.", .tone = GTone::danger,
      .onDismiss = [&] { dismissed = true; }});
  window.show();
  EXPECT_EQ(vesk::testing::backgroundOf(widgetOf(badge)), light.warningMuted);
  EXPECT_EQ(vesk::testing::colorOf(widgetOf(badge)), light.onWarningMuted);
  EXPECT_EQ(vesk::testing::backgroundOf(widgetOf(banner)), light.dangerMuted);
  GtkWidget* dismiss = vesk::testing::findButtonNamed(widgetOf(banner), "Dismiss this message");
  ASSERT_NE(dismiss, nullptr);
  vesk::testing::click(dismiss);
  EXPECT_TRUE(dismissed);
}

} // namespace
} // namespace vesk::design
