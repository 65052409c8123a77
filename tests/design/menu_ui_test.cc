#include "app/core/async/task_scope.h"
#include "app/design/components/g_button.h"
#include "app/design/menu.h"
#include "tests/design/styled_window.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace vesk::design {
namespace {

using testing::StyledWindow;
using testing::widgetOf;

enum class Action { copy, remove, rename };

struct OpenMenu {
  std::optional<std::optional<Action>> result;
  TaskScope scope;

  void open(Gtk::Widget& anchor) {
    scope.spawn([](Gtk::Widget& where, std::optional<std::optional<Action>>& out) -> Task<void> {
      std::vector<GMenuItem<Action>> entries{
          {.value = Action::copy, .label = "Copy address", .hint = "Ctrl+C"},
          {.value = Action::remove, .label = "Delete", .destructive = true, .enabled = false},
          {.label = ""},
          {.value = Action::rename, .label = "Rename", .checked = false},
      };
      Task<std::optional<Action>> menu = showGMenu(where, menuAnchorOf(where), std::move(entries));
      out = co_await std::move(menu);
    }(anchor, result));
    vesk::testing::settle();
  }
};

GtkWidget* menuRow(StyledWindow& window, const char* label) {
  return vesk::testing::findWidget(widgetOf(window.host()), [&](GtkWidget* w) {
    AtkObject* accessible = gtk_widget_get_accessible(w);
    return atk_object_get_role(accessible) == ATK_ROLE_MENU_ITEM &&
           g_strcmp0(atk_object_get_name(accessible), label) == 0;
  });
}

TEST(MenuUiTest, DisabledEntryIsNeverChosenAndDismissingGivesNothing) {
  StyledWindow window;
  window.window().set_default_size(640, 480);
  GButton& more = window.add<GButton>(GButtonOptions{.label = "More", .action = [] {}});
  window.show();

  OpenMenu first;
  first.open(more);
  GtkWidget* disabled = menuRow(window, "Delete");
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(disabled));
  EXPECT_EQ(gtk_widget_get_allocated_height(disabled), 44);
  vesk::testing::click(disabled);
  EXPECT_FALSE(first.result.has_value());
  vesk::testing::pressKey(widgetOf(window.host()), GDK_KEY_Escape);
  ASSERT_TRUE(vesk::testing::runLoopUntil([&] { return first.result.has_value(); }));
  EXPECT_EQ(*first.result, std::nullopt);

  OpenMenu second;
  second.open(more);
  GtkWidget* rename = menuRow(window, "Rename");
  ASSERT_NE(rename, nullptr);
  GtkWidget* menu = gtk_widget_get_parent(rename);
  EXPECT_GE(gtk_widget_get_allocated_width(menu), 220);
  EXPECT_LE(gtk_widget_get_allocated_width(menu), 320);
  vesk::testing::click(rename);
  ASSERT_TRUE(vesk::testing::runLoopUntil([&] { return second.result.has_value(); }));
  EXPECT_EQ(*second.result, Action::rename);
  vesk::testing::settle();
  EXPECT_EQ(menuRow(window, "Rename"), nullptr); // the menu is gone
}

} // namespace
} // namespace vesk::design
