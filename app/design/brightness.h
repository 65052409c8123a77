#pragma once

namespace vesk::design {

enum class Brightness { dark, light };

// The desktop's light or dark preference: GTK's prefer-dark setting or a theme whose name marks
// it as dark.
Brightness desktopBrightness();

} // namespace vesk::design
