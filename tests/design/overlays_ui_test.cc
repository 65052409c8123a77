#include "app/core/async/task_scope.h"
#include "app/design/components/g_button.h"
#include "app/design/overlays.h"
#include "app/design/theme.h"
#include "tests/design/styled_window.h"
#include "tests/support/widget_search.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

namespace vesk::design {
namespace {

using testing::StyledWindow;
using testing::widgetOf;

// Asks in the background and gives the answer once there is one.
struct Question {
  std::optional<bool> answer;
  TaskScope scope;

  void ask(Gtk::Widget& context, bool destructive) {
    scope.spawn([](Gtk::Widget& where, bool dangerous, std::optional<bool>& out) -> Task<void> {
      ConfirmOptions options{.title = "Delete host?",
                             .message = "The host leaves every device.",
                             .confirmLabel = "Delete",
                             .destructive = dangerous};
      out = co_await confirmAction(where, std::move(options));
    }(context, destructive, answer));
    vesk::testing::settle();
  }
};

TEST(OverlaysUiTest, ConfirmAnswersTrueOnlyForTheConfirmButton) {
  StyledWindow window;
  Gtk::Label& page = window.add<Gtk::Label>("Hosts");
  window.show();
  struct Case {
    const char* how;
    std::function<void(StyledWindow&)> act;
    bool expected;
  };
  const Case cases[] = {
      {"confirm",
       [](StyledWindow& w) {
         vesk::testing::click(vesk::testing::findButtonNamed(widgetOf(w.host()), "Delete"));
       },
       true},
      {"cancel",
       [](StyledWindow& w) {
         vesk::testing::click(vesk::testing::findButtonNamed(widgetOf(w.host()), "Cancel"));
       },
       false},
      {"escape", [](StyledWindow& w) { vesk::testing::pressKey(widgetOf(w.host()), GDK_KEY_Escape); },
       false},
      {"barrier",
       [](StyledWindow& w) {
         // The corner of the window is barrier, away from the dialog in the middle.
         GtkWidget* barrier = vesk::testing::findWidget(widgetOf(w.host()), [](GtkWidget* x) {
           return gtk_style_context_has_class(gtk_widget_get_style_context(x), "g-barrier");
         });
         ASSERT_NE(barrier, nullptr);
         GdkWindow* gdkWindow = gtk_widget_get_window(barrier);
         int x = 0;
         int y = 0;
         gdk_window_get_origin(gdkWindow, &x, &y);
         Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(barrier));
         XTestFakeMotionEvent(display, -1, x + 5, y + 5, CurrentTime);
         XTestFakeButtonEvent(display, 1, True, CurrentTime);
         XTestFakeButtonEvent(display, 1, False, CurrentTime);
         XFlush(display);
         vesk::testing::settle();
       },
       false},
  };
  for (const Case& c : cases) {
    for (bool destructive : {false, true}) {
      Question question;
      question.ask(page, destructive);
      ASSERT_NE(vesk::testing::findButtonNamed(widgetOf(window.host()), "Delete"), nullptr);
      c.act(window);
      ASSERT_TRUE(vesk::testing::runLoopUntil([&] { return question.answer.has_value(); }))
          << c.how;
      EXPECT_EQ(*question.answer, c.expected) << c.how << (destructive ? " destructive" : "");
      vesk::testing::settle();
      EXPECT_EQ(vesk::testing::findButtonNamed(widgetOf(window.host()), "Delete"), nullptr);
    }
  }
}

TEST(OverlaysUiTest, NonDestructiveQuestionFocusesConfirmSoEnterConfirms) {
  StyledWindow window;
  Gtk::Label& page = window.add<Gtk::Label>("Hosts");
  window.show();
  Question question;
  question.ask(page, false);
  vesk::testing::pressKey(widgetOf(window.host()), GDK_KEY_Return);
  ASSERT_TRUE(vesk::testing::runLoopUntil([&] { return question.answer.has_value(); }));
  EXPECT_TRUE(*question.answer);
}

TEST(OverlaysUiTest, SecondSnackReplacesTheFirstAndAGoneContextShowsNone) {
  StyledWindow window;
  Gtk::Label& page = window.add<Gtk::Label>("Hosts");
  window.show();
  showGSnack(page, "Saved hosts.conf");
  vesk::testing::settle();
  ASSERT_NE(window.host().snack(), nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widgetOf(*window.host().snack()))),
               "Saved hosts.conf");
  showGSnack(page, "Copied", GTone::success);
  vesk::testing::settle();
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widgetOf(*window.host().snack()))),
               "Copied");
  EXPECT_EQ(vesk::testing::backgroundOf(widgetOf(*window.host().snack())),
            VeskColors::dark().successMuted);

  auto* leaving = new Gtk::Label("Gone soon");
  window.host().add_overlay(*leaving);
  showGSnack(*leaving, "Never shown");
  delete leaving; // before the deferred step runs
  vesk::testing::settle();
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widgetOf(*window.host().snack()))),
               "Copied");
}

} // namespace
} // namespace vesk::design
