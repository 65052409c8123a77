#pragma once

#include "app/core/wire_names.h"
#include "app/design/tokens.h"

#include <gdk/gdk.h>
#include <vte/vte.h>

#include <array>
#include <string_view>
#include <utility>

namespace vesk {

namespace design {
enum class TerminalScheme { vesk, solarizedDark, solarizedLight, nord, gruvboxDark, tomorrowNight };
} // namespace design

template <> struct WireNames<design::TerminalScheme> {
  static constexpr std::array<std::pair<design::TerminalScheme, std::string_view>, 6> members{{
      {design::TerminalScheme::vesk, "vesk"},
      {design::TerminalScheme::solarizedDark, "solarized_dark"},
      {design::TerminalScheme::solarizedLight, "solarized_light"},
      {design::TerminalScheme::nord, "nord"},
      {design::TerminalScheme::gruvboxDark, "gruvbox_dark"},
      {design::TerminalScheme::tomorrowNight, "tomorrow_night"},
  }};
  static constexpr design::TerminalScheme fallback = design::TerminalScheme::vesk;
};

namespace design {

inline constexpr std::array<TerminalScheme, 6> kTerminalSchemes{
    TerminalScheme::vesk, TerminalScheme::solarizedDark, TerminalScheme::solarizedLight,
    TerminalScheme::nord, TerminalScheme::gruvboxDark, TerminalScheme::tomorrowNight};

// What the scheme chooser shows: "Vesk (matches the app)", "Solarized Dark", ...
std::string_view label(TerminalScheme scheme);

// vesk follows the app's token set (so its light or dark brightness); the others are fixed.
const TerminalPalette& paletteFor(TerminalScheme scheme, const VeskColors& colors);

// The colours handed to the terminal emulator. Search highlights come from the app's tokens,
// so they look the same in every scheme.
struct EmulatorTheme {
  GdkRGBA foreground;
  GdkRGBA background;
  GdkRGBA cursor;
  GdkRGBA selection;
  std::array<GdkRGBA, 16> ansi;
  GdkRGBA searchHitBackground;
  GdkRGBA currentSearchHitBackground;
  GdkRGBA searchHitText;
};

GdkRGBA rgba(Argb colour);
EmulatorTheme emulatorThemeFrom(const TerminalPalette& palette, const VeskColors& colors);
// Colours, cursor and selection of a terminal (the search colours are the find bar's).
void applyEmulatorTheme(VteTerminal* terminal, const EmulatorTheme& theme);

} // namespace design
} // namespace vesk
