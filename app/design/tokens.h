#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vesk::design {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

// The proportional and monospaced families with their fallbacks, as CSS font-family lists.
inline constexpr char kProportionalFamily[] =
    "\"Inter\", \"SF Pro Text\", \"Segoe UI\", \"Ubuntu\", \"Cantarell\", \"Noto Sans\", "
    "\"DejaVu Sans\", sans-serif";
inline constexpr char kMonospaceFamily[] =
    "\"JetBrains Mono\", \"SF Mono\", \"Menlo\", \"Consolas\", \"Ubuntu Mono\", "
    "\"Noto Sans Mono\", \"DejaVu Sans Mono\", \"Liberation Mono\", monospace";

// "rgba(r,g,b,a)" for GTK CSS.
std::string cssColor(Argb colour);
// The colour with its opacity multiplied by fraction (0..1).
Argb withOpacity(Argb colour, double fraction);
// The overlay at the given opacity composited over the base (ordinary alpha compositing): the
// state layer of hovered (8 %) and pressed (12 %) controls.
Argb over(Argb base, Argb overlay, double opacity);

// The 20 colours of a terminal: background, foreground, cursor, selection, then the 16 ANSI
// colours in their standard order (the eight normal, then the eight bright).
struct TerminalPalette {
  Argb background;
  Argb foreground;
  Argb cursor;
  Argb selection;
  std::array<Argb, 16> ansi;
  bool operator==(const TerminalPalette&) const = default;
};

// The one source of colour for every control and screen, one set per brightness.
struct VeskColors {
  Argb background;
  Argb surface;
  Argb surfaceRaised;
  Argb surfaceSunken;
  Argb text;
  Argb textSecondary;
  Argb textMuted;
  Argb textDisabled;
  Argb onAccent;
  Argb border;
  Argb borderStrong;
  Argb accent;
  Argb accentMuted;
  Argb onAccentMuted;
  Argb focusRing;
  Argb danger;
  Argb dangerMuted;
  Argb onDangerMuted;
  Argb warning;
  Argb warningMuted;
  Argb onWarningMuted;
  Argb success;
  Argb successMuted;
  Argb onSuccessMuted;
  Argb shadow;
  TerminalPalette terminal;

  static const VeskColors& dark();
  static const VeskColors& light();
  bool operator==(const VeskColors&) const = default;
};

} // namespace vesk::design
