/*
 * Converts packed colours to CSS text, scales and composites them, and holds the dark and light
 * colour sets. The two functions that compute a new colour round each channel they change to the
 * nearest step by adding 0.5 before the cast cuts off the fraction. Each colour set is built on
 * its first use and returned by reference, so callers share one instance that lasts until the
 * program ends.
 */
#include "app/design/tokens.h"

#include <cstdio>

namespace vesk::design {

// Red, green and blue stay whole numbers from 0 to 255, while CSS wants alpha as a fraction: 0x4D
// is 77, and 77 / 255 comes to about 0.302.
std::string cssColor(Argb colour) {
  char text[48];
  std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", (colour >> 16) & 0xFFu,
                (colour >> 8) & 0xFFu, colour & 0xFFu, ((colour >> 24) & 0xFFu) / 255.0);
  return text;
}

// Only the alpha byte changes: 0xFF at a fraction of 0.5 gives 127.5 + 0.5 = 128, or 0x80. The
// fraction must stay within 0..1, as a larger result would not fit in the eight bits.
Argb withOpacity(Argb colour, double fraction) {
  const auto alpha = static_cast<Argb>(((colour >> 24) & 0xFFu) * fraction + 0.5);
  return (alpha << 24) | (colour & 0x00FFFFFFu);
}

// Worked example: 0xFFE5E7EB at 0.08 over the opaque 0xFF1C1C1E gives red 229 * 0.08 + 28 * 0.92 =
// 44.08, so 0x2C, and the whole colour becomes 0xFF2C2C2E.
Argb over(Argb base, Argb overlay, double opacity) {
  const auto channel = [](Argb colour, int shift) { return ((colour >> shift) & 0xFFu) / 255.0; };
  const double topAlpha = channel(overlay, 24) * opacity;
  const double bottomAlpha = channel(base, 24);
  // The base counts only for the share the overlay leaves uncovered, so an opaque base always
  // gives an opaque result.
  const double alpha = topAlpha + bottomAlpha * (1.0 - topAlpha);
  Argb result = static_cast<Argb>(alpha * 255.0 + 0.5) << 24;
  for (const int shift : {16, 8, 0}) {
    // The weighted sum is divided by alpha because Argb stores its channels without alpha
    // multiplied in. When both colours are fully transparent alpha is 0, and black is used rather
    // than dividing by it.
    const double mixed = alpha == 0.0 ? 0.0
                                      : (channel(overlay, shift) * topAlpha +
                                         channel(base, shift) * bottomAlpha * (1.0 - topAlpha)) /
                                            alpha;
    result |= static_cast<Argb>(mixed * 255.0 + 0.5) << shift;
  }
  return result;
}

// The initialisers must keep the order in which the struct declares its fields. The terminal
// selection is the cursor colour at alpha 0x4D, about 30 %; the other entries are opaque.
const VeskColors& VeskColors::dark() {
  static const VeskColors colors{
      .background = 0xFF121212,
      .surface = 0xFF1C1C1E,
      .surfaceRaised = 0xFF252528,
      .surfaceSunken = 0xFF0D0D0D,
      .text = 0xFFE5E7EB,
      .textSecondary = 0xFFCED4DA,
      .textMuted = 0xFFADB5BD,
      .textDisabled = 0xFF868E96,
      .onAccent = 0xFF121212,
      .border = 0xFF2E2E32,
      .borderStrong = 0xFF6B6B74,
      .accent = 0xFF4DBFAE,
      .accentMuted = 0xFF12302C,
      .onAccentMuted = 0xFF4DBFAE,
      .focusRing = 0xFF4DBFAE,
      .danger = 0xFFF87171,
      .dangerMuted = 0xFF3F1D1D,
      .onDangerMuted = 0xFFF87171,
      .warning = 0xFFFBBF24,
      .warningMuted = 0xFF3D2F0F,
      .onWarningMuted = 0xFFFBBF24,
      .success = 0xFF4ADE80,
      .successMuted = 0xFF143024,
      .onSuccessMuted = 0xFF4ADE80,
      .shadow = 0xFF000000,
      .terminal = {.background = 0xFF0D0D0D,
                   .foreground = 0xFFE5E7EB,
                   .cursor = 0xFF4DBFAE,
                   .selection = 0x4D4DBFAE,
                   .ansi = {0xFF45464F, 0xFFE06C68, 0xFF8FBF7A, 0xFFD4B06A, 0xFF7AA6D4,
                            0xFFBB8FC4, 0xFF6FBFB4, 0xFFC8C9CD, 0xFF80808A, 0xFFF08C88,
                            0xFFA8D194, 0xFFE3C583, 0xFF96BDE4, 0xFFCFA6D6, 0xFF8ED3C8,
                            0xFFE5E7EB}},
  };
  return colors;
}

// Here surface and surfaceRaised are the same white, so fill alone does not tell them apart as it
// does in the dark set. The selection is again the cursor colour, at alpha 0x33, which is 20 %.
const VeskColors& VeskColors::light() {
  static const VeskColors colors{
      .background = 0xFFF8F9FA,
      .surface = 0xFFFFFFFF,
      .surfaceRaised = 0xFFFFFFFF,
      .surfaceSunken = 0xFFF1F3F5,
      .text = 0xFF212529,
      .textSecondary = 0xFF495057,
      .textMuted = 0xFF666D75,
      .textDisabled = 0xFFADB5BD,
      .onAccent = 0xFFFFFFFF,
      .border = 0xFFDEE2E6,
      .borderStrong = 0xFF868E96,
      .accent = 0xFF0D7368,
      .accentMuted = 0xFFCCE9E3,
      .onAccentMuted = 0xFF0A5A51,
      .focusRing = 0xFF0D7368,
      .danger = 0xFFDC2626,
      .dangerMuted = 0xFFFEE2E2,
      .onDangerMuted = 0xFFB91C1C,
      .warning = 0xFFB45309,
      .warningMuted = 0xFFFEF3C7,
      .onWarningMuted = 0xFFB45309,
      .success = 0xFF15803D,
      .successMuted = 0xFFDCFCE7,
      .onSuccessMuted = 0xFF15803D,
      .shadow = 0xFF5A6272,
      .terminal = {.background = 0xFFFFFFFF,
                   .foreground = 0xFF2B2B30,
                   .cursor = 0xFF0D7368,
                   .selection = 0x330D7368,
                   .ansi = {0xFF2B2B30, 0xFFB3261E, 0xFF3D6B2A, 0xFF7A5A10, 0xFF1F4F8F,
                            0xFF7B3A86, 0xFF0F5F57, 0xFF5C5F66, 0xFF44474E, 0xFF8F1D17,
                            0xFF2F5420, 0xFF5F4608, 0xFF173D6F, 0xFF5F2C68, 0xFF0B4A44,
                            0xFF3A3D43}},
  };
  return colors;
}

} // namespace vesk::design
