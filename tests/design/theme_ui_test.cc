#include "app/design/terminal_theme.h"
#include "app/design/theme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace vesk::design {
namespace {

using namespace std::chrono_literals;

TEST(ThemeUiTest, StylesheetsParseWithoutErrors) {
  for (Brightness brightness : {Brightness::dark, Brightness::light}) {
    GtkCssProvider* provider = gtk_css_provider_new();
    int errors = 0;
    g_signal_connect(provider, "parsing-error",
                     G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* error, int* count) {
                       ADD_FAILURE() << error->message;
                       ++*count;
                     }),
                     &errors);
    const std::string css = veskStylesheet(brightness);
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    EXPECT_EQ(errors, 0);
    g_object_unref(provider);
  }
}

TEST(ThemeUiTest, MotionIsZeroWhenTheDesktopTurnsAnimationsOff) {
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  EXPECT_EQ(motionOf(motion::stateChange), 150ms);
  g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  EXPECT_EQ(motionOf(motion::skeletonPulse), 0ms);
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
}

TEST(ThemeUiTest, EmulatorThemeReachesTheTerminal) {
  GtkWidget* terminal = vte_terminal_new();
  g_object_ref_sink(terminal);
  for (const VeskColors* colors : {&VeskColors::dark(), &VeskColors::light()}) {
    applyEmulatorTheme(VTE_TERMINAL(terminal),
                       emulatorThemeFrom(paletteFor(TerminalScheme::vesk, *colors), *colors));
    GdkRGBA background;
    vte_terminal_get_color_background_for_draw(VTE_TERMINAL(terminal), &background);
    const GdkRGBA expected = rgba(colors->terminal.background);
    EXPECT_TRUE(gdk_rgba_equal(&background, &expected));
  }
  gtk_widget_destroy(terminal);
  g_object_unref(terminal);
}

} // namespace
} // namespace vesk::design
