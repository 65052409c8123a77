#pragma once

#include <cstddef>
#include <string>

namespace vesk {

// What the sign-out question adds when changes made on this device could not be sent to the
// server (sendPendingChanges): how many are lost by signing out now. Empty when none.
std::string unsentChangesWarning(std::size_t unsent);

} // namespace vesk
