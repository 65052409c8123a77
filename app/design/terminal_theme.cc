/*
 * Holds the fixed terminal colour schemes and turns the chosen one into VTE settings. paletteFor
 * picks a palette, emulatorThemeFrom converts it and the app's search colours into GdkRGBA values,
 * and applyEmulatorTheme sets the terminal's colours from the result. Palette colours are packed
 * as alpha, red, green and blue, one byte each, which rgba unpacks.
 */
#include "app/design/terminal_theme.h"

namespace vesk::design {
namespace {

// Entry 8 differs from the light table, whose 002B36 is the background here, so text in it would
// vanish. The selection's alpha 0x66 is 102 / 255, or 0.4.
constexpr TerminalPalette kSolarizedDark{
    .background = 0xFF002B36,
    .foreground = 0xFF839496,
    .cursor = 0xFF93A1A1,
    .selection = 0x66586E75,
    .ansi = {0xFF073642, 0xFFDC322F, 0xFF859900, 0xFFB58900, 0xFF268BD2, 0xFFD33682, 0xFF2AA198,
             0xFFEEE8D5, 0xFF586E75, 0xFFCB4B16, 0xFF93A1A1, 0xFF657B83, 0xFF839496, 0xFF6C71C4,
             0xFF93A1A1, 0xFFFDF6E3}};

// Same ansi entries as the dark table except 8 and 10; the selection is fainter, 0x4D or about
// 0.3.
constexpr TerminalPalette kSolarizedLight{
    .background = 0xFFFDF6E3,
    .foreground = 0xFF586E75,
    .cursor = 0xFF586E75,
    .selection = 0x4D93A1A1,
    .ansi = {0xFF073642, 0xFFDC322F, 0xFF859900, 0xFFB58900, 0xFF268BD2, 0xFFD33682, 0xFF2AA198,
             0xFFEEE8D5, 0xFF002B36, 0xFFCB4B16, 0xFF586E75, 0xFF657B83, 0xFF839496, 0xFF6C71C4,
             0xFF93A1A1, 0xFFFDF6E3}};

// Entries 9 to 13 repeat 1 to 5, so those bright colours look like the normal ones.
constexpr TerminalPalette kNord{
    .background = 0xFF2E3440,
    .foreground = 0xFFD8DEE9,
    .cursor = 0xFFD8DEE9,
    .selection = 0x664C566A,
    .ansi = {0xFF3B4252, 0xFFBF616A, 0xFFA3BE8C, 0xFFEBCB8B, 0xFF81A1C1, 0xFFB48EAD, 0xFF88C0D0,
             0xFFE5E9F0, 0xFF4C566A, 0xFFBF616A, 0xFFA3BE8C, 0xFFEBCB8B, 0xFF81A1C1, 0xFFB48EAD,
             0xFF8FBCBB, 0xFFECEFF4}};

constexpr TerminalPalette kGruvboxDark{
    .background = 0xFF282828,
    .foreground = 0xFFEBDBB2,
    .cursor = 0xFFEBDBB2,
    .selection = 0x66665C54,
    .ansi = {0xFF282828, 0xFFCC241D, 0xFF98971A, 0xFFD79921, 0xFF458588, 0xFFB16286, 0xFF689D6A,
             0xFFA89984, 0xFF928374, 0xFFFB4934, 0xFFB8BB26, 0xFFFABD2F, 0xFF83A598, 0xFFD3869B,
             0xFF8EC07C, 0xFFEBDBB2}};

// Here entries 9 to 14 repeat 1 to 6.
constexpr TerminalPalette kTomorrowNight{
    .background = 0xFF1D1F21,
    .foreground = 0xFFC5C8C6,
    .cursor = 0xFFC5C8C6,
    .selection = 0x66373B41,
    .ansi = {0xFF1D1F21, 0xFFCC6666, 0xFFB5BD68, 0xFFF0C674, 0xFF81A2BE, 0xFFB294BB, 0xFF8ABEB7,
             0xFFC5C8C6, 0xFF969896, 0xFFCC6666, 0xFFB5BD68, 0xFFF0C674, 0xFF81A2BE, 0xFFB294BB,
             0xFF8ABEB7, 0xFFFFFFFF}};

} // namespace

std::string_view label(TerminalScheme scheme) {
  switch (scheme) {
  case TerminalScheme::vesk: return "Vesk (matches the app)";
  case TerminalScheme::solarizedDark: return "Solarized Dark";
  case TerminalScheme::solarizedLight: return "Solarized Light";
  case TerminalScheme::nord: return "Nord";
  case TerminalScheme::gruvboxDark: return "Gruvbox Dark";
  case TerminalScheme::tomorrowNight: return "Tomorrow Night";
  }
  return "Vesk (matches the app)";
}

// For vesk the reference points into colors, so it is valid as long as that set is; the others
// point to constants of this file.
const TerminalPalette& paletteFor(TerminalScheme scheme, const VeskColors& colors) {
  switch (scheme) {
  case TerminalScheme::vesk: break;
  case TerminalScheme::solarizedDark: return kSolarizedDark;
  case TerminalScheme::solarizedLight: return kSolarizedLight;
  case TerminalScheme::nord: return kNord;
  case TerminalScheme::gruvboxDark: return kGruvboxDark;
  case TerminalScheme::tomorrowNight: return kTomorrowNight;
  }
  return colors.terminal;
}

// 0x66586E75 gives red 88 / 255, about 0.345, and alpha 0.4.
GdkRGBA rgba(Argb colour) {
  return GdkRGBA{((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                 (colour & 0xFF) / 255.0, ((colour >> 24) & 0xFF) / 255.0};
}

EmulatorTheme emulatorThemeFrom(const TerminalPalette& palette, const VeskColors& colors) {
  EmulatorTheme theme{
      .foreground = rgba(palette.foreground),
      .background = rgba(palette.background),
      .cursor = rgba(palette.cursor),
      .selection = rgba(palette.selection),
      .ansi = {},
      .searchHitBackground = rgba(colors.warningMuted),
      .currentSearchHitBackground = rgba(colors.accentMuted),
      .searchHitText = rgba(colors.text),
  };
  // Runs over the palette's own count, which must not exceed the 16 slots of theme.ansi.
  for (std::size_t i = 0; i < palette.ansi.size(); ++i) theme.ansi[i] = rgba(palette.ansi[i]);
  return theme;
}

void applyEmulatorTheme(VteTerminal* terminal, const EmulatorTheme& theme) {
  // VTE accepts 0, 8, 16, 232 or 256 palette entries; theme.ansi has 16.
  vte_terminal_set_colors(terminal, &theme.foreground, &theme.background, theme.ansi.data(),
                          theme.ansi.size());
  vte_terminal_set_color_cursor(terminal, &theme.cursor);
  // The character under a block cursor takes the background colour, so it stays readable.
  vte_terminal_set_color_cursor_foreground(terminal, &theme.background);
  vte_terminal_set_color_highlight(terminal, &theme.selection);
  // Null leaves selected text in its own colours.
  vte_terminal_set_color_highlight_foreground(terminal, nullptr);
}

} // namespace vesk::design
