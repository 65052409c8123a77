#pragma once

#include "app/core/state/observable.h"

namespace vesk {

// The four destinations of the shell, in the order the navigation shows them.
enum class ShellDestination { hosts, sessions, vault, settings };

inline constexpr ShellDestination kShellDestinations[] = {
    ShellDestination::hosts, ShellDestination::sessions, ShellDestination::vault,
    ShellDestination::settings};

// The destination being shown: hosts when the application starts, kept for the life of the
// application (across locking and unlocking), never stored. The navigation sets it, and so do
// the screens that send a person to another destination.
using ShellNavigation = Observable<ShellDestination>;

} // namespace vesk
