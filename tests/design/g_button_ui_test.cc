#include "app/design/components/g_button.h"
#include "app/design/theme.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>

namespace vesk::design {
namespace {

using testing::backgroundOf;
using testing::colorOf;

// A window with the dark stylesheet holding the buttons under test, plus a first focusable
// widget so Tab has somewhere to start.
class ButtonWindow {
public:
  ButtonWindow() : m_column(Gtk::ORIENTATION_VERTICAL, 12) {
    Gtk::Main::init_gtkmm_internals();
    m_style = Gtk::CssProvider::create();
    m_style->load_from_data(veskStylesheet(Brightness::dark));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), m_style,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    m_window.set_default_size(400, 300);
    m_column.set_margin_top(24);
    m_window.add(m_column);
  }
  ~ButtonWindow() {
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), m_style);
  }

  GButton& add(GButtonOptions options) {
    m_buttons.push_back(std::make_unique<GButton>(std::move(options)));
    m_column.pack_start(*m_buttons.back(), Gtk::PACK_SHRINK);
    return *m_buttons.back();
  }

  void show() {
    m_window.show_all();
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    m_window.present();
    testing::settle();
  }

  GtkWidget* widget(GButton& button) { return GTK_WIDGET(button.gobj()); }

private:
  Glib::RefPtr<Gtk::CssProvider> m_style;
  Gtk::Window m_window;
  Gtk::Box m_column;
  std::vector<std::unique_ptr<GButton>> m_buttons;
};

const VeskColors& dark = VeskColors::dark();

TEST(GButtonUiTest, EnterSpaceAndKeypadEnterActivateAFocusedButton) {
  ButtonWindow window;
  int taps = 0;
  GButton& button = window.add({.label = "Save", .action = [&] { ++taps; }});
  window.show();
  button.grab_focus();
  for (guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    testing::pressKey(window.widget(button), key);
  }
  EXPECT_EQ(taps, 3);
  testing::click(window.widget(button));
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
  testing::click(window.widget(button));
  for (guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    testing::pressKey(window.widget(button), key);
  }
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(button.states().enabled);
  EXPECT_TRUE(button.get_sensitive());
  EXPECT_EQ(backgroundOf(window.widget(button)), dark.accent); // no hover or press layer
  EXPECT_EQ(colorOf(window.widget(button)), dark.onAccent);
  EXPECT_NE(testing::findWidget(window.widget(button),
                                [](GtkWidget* w) {
                                  return GTK_IS_LABEL(w) &&
                                         g_strcmp0(gtk_label_get_text(GTK_LABEL(w)),
                                                   "Signing in…") == 0;
                                }),
            nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(window.widget(button))),
               "Signing in…");

  button.setLoading(false);
  testing::click(window.widget(button));
  EXPECT_EQ(taps, 1);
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
  testing::movePointerTo(widget);
  EXPECT_TRUE(secondary.states().hovered);
  EXPECT_EQ(backgroundOf(widget), over(dark.surface, dark.text, 0.08));
}

TEST(GButtonUiTest, TabShowsTheFocusRingAndAClickDoesNot) {
  ButtonWindow window;
  GButton& first = window.add({.label = "First", .action = [] {}});
  GButton& second = window.add({.label = "Second", .action = [] {}});
  window.show();
  testing::click(window.widget(first));
  EXPECT_TRUE(first.has_focus());
  EXPECT_FALSE(first.states().focused);

  testing::pressKey(window.widget(first), GDK_KEY_Tab);
  EXPECT_TRUE(second.has_focus());
  EXPECT_TRUE(second.states().focused);

  testing::click(window.widget(first));
  EXPECT_TRUE(first.has_focus());
  EXPECT_FALSE(first.states().focused);
}

} // namespace
} // namespace vesk::design
