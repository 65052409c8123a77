#include "app/design/components/g_button.h"
#include "app/design/theme.h"
#include "tests/design/styled_window.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <chrono>


namespace vesk::design {
namespace {

using vesk::testing::backgroundOf;
using vesk::testing::colorOf;

// A window with the dark stylesheet and the buttons under test.
class ButtonWindow : public testing::StyledWindow {
public:
  GButton& add(GButtonOptions options) { return StyledWindow::add<GButton>(std::move(options)); }
  GtkWidget* widget(GButton& button) { return testing::widgetOf(button); }
};

const VeskColors& dark = VeskColors::dark();

TEST(GButtonUiTest, EnterSpaceAndKeypadEnterActivateAFocusedButton) {
  ButtonWindow window;
  int taps = 0;
  GButton& button = window.add({.label = "Save", .action = [&] { ++taps; }});
  window.show();
  button.grab_focus();
  for (guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    vesk::testing::pressKey(window.widget(button), key);
  }
  EXPECT_EQ(taps, 3);
  vesk::testing::click(window.widget(button));
  EXPECT_EQ(taps, 4);
}

TEST(GButtonUiTest, LoadingButtonIgnoresTapsAndKeysAndKeepsItsEnabledLook) {
  ButtonWindow window;
  int taps = 0;
  GButton& button = window.add(
      {.label = "Sign in", .action = [&] { ++taps; }, .loading = true,
       .loadingLabel = "Signing in…"});
  window.show();
  button.grab_focus();
  vesk::testing::click(window.widget(button));
  for (guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    vesk::testing::pressKey(window.widget(button), key);
  }
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(button.states().enabled);
  EXPECT_TRUE(button.get_sensitive());
  EXPECT_EQ(backgroundOf(window.widget(button)), dark.accent); // no hover or press layer
  EXPECT_EQ(colorOf(window.widget(button)), dark.onAccent);
  EXPECT_NE(vesk::testing::findWidget(window.widget(button),
                                [](GtkWidget* w) {
                                  return GTK_IS_LABEL(w) &&
                                         g_strcmp0(gtk_label_get_text(GTK_LABEL(w)),
                                                   "Signing in…") == 0;
                                }),
            nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(window.widget(button))),
               "Signing in…");

  button.setLoading(false);
  vesk::testing::click(window.widget(button));
  EXPECT_EQ(taps, 1);
}

// Frames the window's clock asks for during the next 300 ms.
int framesDuring300Ms(Gtk::Window& window) {
  int frames = 0;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  const gulong handler = g_signal_connect_swapped(
      clock, "update", G_CALLBACK(+[](int* count) { ++*count; }), &frames);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  vesk::testing::runLoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
  g_signal_handler_disconnect(clock, handler);
  return frames;
}

TEST(GButtonUiTest, OnlyALoadingButtonKeepsTheWindowDrawing) {
  ButtonWindow window;
  GButton& button = window.add({.label = "Sign in", .action = [] {}});
  window.show();
  EXPECT_EQ(framesDuring300Ms(window.window()), 0);

  button.setLoading(true);
  EXPECT_GT(framesDuring300Ms(window.window()), 5); // the spinner turns

  button.setLoading(false);
  vesk::testing::settle();
  EXPECT_EQ(framesDuring300Ms(window.window()), 0);
}

TEST(GButtonUiTest, ButtonWithoutActionIsDrawnDisabled) {
  ButtonWindow window;
  struct Case {
    GButtonVariant variant;
    Argb fill;
    Argb content;
  };
  const Case cases[] = {
      {GButtonVariant::primary, over(dark.background, dark.accent, 0.12),
       withOpacity(dark.onAccent, 0.38)},
      {GButtonVariant::danger, over(dark.background, dark.danger, 0.12),
       withOpacity(dark.onAccent, 0.38)},
      {GButtonVariant::secondary, 0x00000000, withOpacity(dark.text, 0.38)},
      {GButtonVariant::ghost, 0x00000000, withOpacity(dark.accent, 0.38)},
  };
  std::vector<GButton*> buttons;
  for (const Case& c : cases) buttons.push_back(&window.add({.label = "Delete", .variant = c.variant}));
  window.show();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    GtkWidget* widget = window.widget(*buttons[i]);
    EXPECT_FALSE(gtk_widget_get_sensitive(widget));
    EXPECT_EQ(backgroundOf(widget), cases[i].fill) << i;
    EXPECT_EQ(colorOf(widget), cases[i].content) << i;
  }
}

TEST(GButtonUiTest, HoverAndPressLayersOverTheVariantFill) {
  ButtonWindow window;
  GButton& secondary =
      window.add({.label = "Cancel", .action = [] {}, .variant = GButtonVariant::secondary});
  window.show();
  GtkWidget* widget = window.widget(secondary);
  EXPECT_EQ(backgroundOf(widget), dark.surface);
  vesk::testing::movePointerTo(widget);
  EXPECT_TRUE(secondary.states().hovered);
  EXPECT_EQ(backgroundOf(widget), over(dark.surface, dark.text, 0.08));
}

TEST(GButtonUiTest, TabShowsTheFocusRingAndAClickDoesNot) {
  ButtonWindow window;
  GButton& first = window.add({.label = "First", .action = [] {}});
  GButton& second = window.add({.label = "Second", .action = [] {}});
  window.show();
  vesk::testing::click(window.widget(first));
  EXPECT_TRUE(first.has_focus());
  EXPECT_FALSE(first.states().focused);

  vesk::testing::pressKey(window.widget(first), GDK_KEY_Tab);
  EXPECT_TRUE(second.has_focus());
  EXPECT_TRUE(second.states().focused);

  vesk::testing::click(window.widget(first));
  EXPECT_TRUE(first.has_focus());
  EXPECT_FALSE(first.states().focused);
}

} // namespace
} // namespace vesk::design
