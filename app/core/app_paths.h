#pragma once

#include <string>

namespace vesk {

// Where the app keeps its files: the user's XDG data directory joined with the application
// identifier (for example ~/.local/share/dev.vesk.Vesk).
std::string dataDirectory();

} // namespace vesk
