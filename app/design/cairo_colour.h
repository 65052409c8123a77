#pragma once

#include "app/design/tokens.h"

#include <cairo.h>

namespace vesk::design {

// Paints with colour from now on, its opacity multiplied by fraction (0..1).
inline void setSourceColour(cairo_t* cairo, Argb colour, double fraction = 1.0) {
  cairo_set_source_rgba(cairo, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                        (colour & 0xff) / 255.0, ((colour >> 24) & 0xff) / 255.0 * fraction);
}

} // namespace vesk::design
