#include "app/design/terminal_theme.h"
#include "app/design/theme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <limits>

namespace vesk::design {
namespace {

using namespace std::chrono_literals;

TEST(TerminalSchemeTest, WireNamesLabelsAndFallback) {
  struct Case {
    std::optional<std::string_view> wire;
    TerminalScheme scheme;
  };
  const Case cases[] = {
      {"vesk", TerminalScheme::vesk},
      {"solarized_dark", TerminalScheme::solarizedDark},
      {"solarized_light", TerminalScheme::solarizedLight},
      {"nord", TerminalScheme::nord},
      {"gruvbox_dark", TerminalScheme::gruvboxDark},
      {"tomorrow_night", TerminalScheme::tomorrowNight},
      {"Nord", TerminalScheme::vesk},
      {"", TerminalScheme::vesk},
      {"solarized-dark", TerminalScheme::vesk},
      {std::nullopt, TerminalScheme::vesk},
  };
  for (const Case& c : cases) EXPECT_EQ(fromWire<TerminalScheme>(c.wire), c.scheme);
  for (TerminalScheme scheme : kTerminalSchemes) {
    EXPECT_EQ(fromWire<TerminalScheme>(toWire(scheme)), scheme);
  }
  EXPECT_EQ(label(TerminalScheme::vesk), "Vesk (matches the app)");
  EXPECT_EQ(label(TerminalScheme::gruvboxDark), "Gruvbox Dark");
}

TEST(TerminalSchemeTest, VeskFollowsTheAppAndOthersAreFixed) {
  EXPECT_EQ(&paletteFor(TerminalScheme::vesk, VeskColors::dark()), &VeskColors::dark().terminal);
  EXPECT_EQ(&paletteFor(TerminalScheme::vesk, VeskColors::light()),
            &VeskColors::light().terminal);
  EXPECT_EQ(paletteFor(TerminalScheme::nord, VeskColors::dark()),
            paletteFor(TerminalScheme::nord, VeskColors::light()));
  // Value for value, repeats included.
  const TerminalPalette& solarized = paletteFor(TerminalScheme::solarizedDark, VeskColors::dark());
  EXPECT_EQ(solarized.ansi[10], 0xFF93A1A1u);
  EXPECT_EQ(solarized.ansi[14], 0xFF93A1A1u);
  EXPECT_EQ(VeskColors::light().terminal.ansi[15], 0xFF3A3D43u);
  EXPECT_EQ(paletteFor(TerminalScheme::tomorrowNight, VeskColors::dark()).ansi[15], 0xFFFFFFFFu);
  EXPECT_EQ(paletteFor(TerminalScheme::gruvboxDark, VeskColors::dark()).selection, 0x66665C54u);
}

TEST(TerminalSchemeTest, EmulatorThemeTakesSearchColoursFromTheApp) {
  const EmulatorTheme theme =
      emulatorThemeFrom(paletteFor(TerminalScheme::nord, VeskColors::light()), VeskColors::light());
  EXPECT_DOUBLE_EQ(theme.background.red, 0x2E / 255.0);
  EXPECT_DOUBLE_EQ(theme.selection.alpha, 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(theme.ansi[1].red, 0xBF / 255.0);
  const GdkRGBA warningMuted = rgba(VeskColors::light().warningMuted);
  const GdkRGBA accentMuted = rgba(VeskColors::light().accentMuted);
  EXPECT_TRUE(gdk_rgba_equal(&theme.searchHitBackground, &warningMuted));
  EXPECT_TRUE(gdk_rgba_equal(&theme.currentSearchHitBackground, &accentMuted));
}

TEST(ThemeTest, CompactBelow840) {
  EXPECT_FALSE(isCompact(840.0));
  EXPECT_TRUE(isCompact(839.9));
  EXPECT_FALSE(isCompact(1280.0));
  EXPECT_FALSE(isCompact(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ThemeTest, ElevationShadows) {
  const ShadowList level1 = Elevation::level1(VeskColors::dark().shadow);
  EXPECT_EQ(level1[0].colour, 0x1A000000u); // 10 %
  EXPECT_EQ(level1[1].colour, 0x0F000000u); // 6 %
  EXPECT_EQ(level1[1].spread, 1);
  const ShadowList level2 = Elevation::level2(VeskColors::light().shadow);
  EXPECT_EQ(level2[1].offsetY, 2);
  EXPECT_EQ(level2[1].blur, 6);
  EXPECT_EQ(cssShadow(level1),
            "box-shadow: 0px 1px 2px 0px rgba(0,0,0,0.102), 0px 1px 3px 1px rgba(0,0,0,0.059);");
}

TEST(ThemeTest, FontsComeFromTheTypeScale) {
  EXPECT_EQ(cssFont(type::small, 500).find("font-size: 14px; font-weight: 500;") !=
                std::string::npos,
            true);
  EXPECT_EQ(cssFont(type::code).rfind("font-family: \"JetBrains Mono\"", 0), 0u);
  EXPECT_EQ(cssFont(type::body).rfind("font-family: \"Inter\"", 0), 0u);
}

} // namespace
} // namespace vesk::design
