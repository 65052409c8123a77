#include "app/design/theme.h"

#include <gtk/gtk.h>

#include <cmath>

namespace vesk::design {
namespace {

std::string px(int value) { return std::to_string(value) + "px"; }

std::string shadowText(const Shadow& shadow) {
  return px(shadow.offsetX) + " " + px(shadow.offsetY) + " " + px(shadow.blur) + " " +
         px(shadow.spread) + " " + cssColor(shadow.colour);
}

} // namespace

std::string cssFont(const TextStyle& style, int weight) {
  return std::string("font-family: ") + (style.monospace ? kMonospaceFamily : kProportionalFamily) +
         "; font-size: " + px(style.size) +
         "; font-weight: " + std::to_string(weight ? weight : style.weight) + ";";
}

ShadowList Elevation::level1(Argb base) {
  return {Shadow{withOpacity(base, 0.10), 0, 1, 2, 0}, Shadow{withOpacity(base, 0.06), 0, 1, 3, 1}};
}

ShadowList Elevation::level2(Argb base) {
  return {Shadow{withOpacity(base, 0.09), 0, 1, 2, 0}, Shadow{withOpacity(base, 0.05), 0, 2, 6, 2}};
}

std::string cssShadow(const ShadowList& shadows) {
  return "box-shadow: " + shadowText(shadows[0]) + ", " + shadowText(shadows[1]) + ";";
}

std::chrono::milliseconds motionOf(std::chrono::milliseconds duration) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean animations = TRUE;
  if (settings) g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return animations ? duration : std::chrono::milliseconds(0);
}

bool isCompact(double windowWidth) { return !std::isnan(windowWidth) && windowWidth < 840.0; }

const VeskColors& colorsFor(Brightness brightness) {
  return brightness == Brightness::dark ? VeskColors::dark() : VeskColors::light();
}

std::string veskStylesheet(Brightness brightness) {
  const VeskColors& c = colorsFor(brightness);
  std::string css;
  css += "window, .vesk-page { background-color: " + cssColor(c.background) + "; color: " +
         cssColor(c.text) + "; " + cssFont(type::body) + " }\n";
  css += "label { color: inherit; }\n";
  css += "selection, *:selected { background-color: " + cssColor(withOpacity(c.accent, 0.28)) +
         "; color: " + cssColor(c.text) + "; }\n";
  css += "* { caret-color: " + cssColor(c.accent) + "; -gtk-secondary-caret-color: " +
         cssColor(c.accent) + "; outline-color: " + cssColor(c.focusRing) + "; }\n";
  css += "separator { background-color: " + cssColor(c.border) + "; min-width: 1px;"
         " min-height: 1px; }\n";
  css += "scrollbar slider { min-width: 8px; min-height: 8px; border-radius: " +
         px(radius::control) + "; background-color: " + cssColor(withOpacity(c.textMuted, 0.5)) +
         "; border: none; }\n";
  css += "scrollbar { background-color: transparent; border: none; }\n";
  css += "tooltip, tooltip.background { background-color: " + cssColor(c.surfaceRaised) +
         "; border: 1px solid " + cssColor(c.border) + "; border-radius: " +
         px(radius::control) + "; padding: 8px 12px; }\n";
  css += "tooltip label { color: " + cssColor(c.text) + "; " + cssFont(type::small) + " }\n";
  css += "image { color: " + cssColor(c.textSecondary) + "; }\n";
  css += ".vesk-muted { color: " + cssColor(c.textMuted) + "; }\n";
  css += ".vesk-secondary { color: " + cssColor(c.textSecondary) + "; }\n";
  return css;
}

} // namespace vesk::design
