#pragma once

namespace vesk::design {

// The family of the brand marks' font (Font Awesome Free's brands, installed with the app).
inline constexpr char kBrandFontFamily[] = "Font Awesome 6 Brands";

// Whether the installed brand font has a mark at this code point. The font is looked up the
// first time a mark is wanted, not at start-up.
bool brandFontHas(char32_t glyph);

} // namespace vesk::design
