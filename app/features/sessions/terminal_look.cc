/*
 * Sets a VTE emulator's font, line height and colours from the terminal preferences and the
 * current brightness. The font has to be in place before the line height, because the stretch is
 * worked out from the cell height that VTE measures for it.
 */
#include "app/features/sessions/terminal_look.h"

#include "app/design/terminal_theme.h"
#include "app/design/theme.h"

#include <algorithm>
#include <string>

namespace vesk {
namespace {

constexpr double kLineHeight = 20.0 / 14.0;
constexpr char kFallbackFonts[] = "SF Mono, Menlo, Consolas, Ubuntu Mono, Noto Sans Mono, "
                                  "DejaVu Sans Mono, Liberation Mono, monospace";

} // namespace

void applyTerminalLook(VteTerminal* terminal, const TerminalPrefs& prefs,
                       design::Brightness brightness) {
  // The size is in pixels, and a line is 20/14 of it high: the font's own line height is
  // stretched to that.
  const std::string families = prefs.fontFamily + ", " + kFallbackFonts;
  PangoFontDescription* description = pango_font_description_from_string(families.c_str());
  pango_font_description_set_absolute_size(description, prefs.fontSize * PANGO_SCALE);
  // VTE's character height includes the current scale, so it goes back to 1 before measuring;
  // otherwise a second call would measure lines already stretched.
  vte_terminal_set_cell_height_scale(terminal, 1.0);
  vte_terminal_set_font(terminal, description);
  pango_font_description_free(description);
  const double natural = static_cast<double>(vte_terminal_get_char_height(terminal));
  if (natural > 0) {
    // At size 14 a line should be 20 pixels high, so a natural height of 16 gives 1.25. VTE takes
    // scales from 1 to 2, so a taller font keeps its own height.
    vte_terminal_set_cell_height_scale(
        terminal, std::clamp(prefs.fontSize * kLineHeight / natural, 1.0, 2.0));
  }
  const design::VeskColors& colors = design::colorsFor(brightness);
  design::applyEmulatorTheme(
      terminal, design::emulatorThemeFrom(design::paletteFor(prefs.scheme, colors), colors));
}

} // namespace vesk
