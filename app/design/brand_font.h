#pragma once

namespace vesk::design {

// The family of the brand marks' font, which the app carries itself.
inline constexpr char kBrandFontFamily[] = "Font Awesome 6 Brands";

// Makes the brand font known to the text renderer, the first time only (it is loaded when the
// first mark is shown, not at start-up). False when it cannot be.
bool ensureBrandFont();

} // namespace vesk::design
