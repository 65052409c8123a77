#include "app/core/vault/unsent_changes.h"

namespace vesk {

std::string unsentChangesWarning(std::size_t unsent) {
  if (unsent == 0) return {};
  if (unsent == 1) {
    return "1 change made on this device has not reached the sync server and will be lost.";
  }
  return std::to_string(unsent) +
         " changes made on this device have not reached the sync server and will be lost.";
}

} // namespace vesk
