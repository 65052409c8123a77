#pragma once

#include "app/core/async/task.h"

#include <string>
#include <vector>

namespace vesk {

enum class BiometricKind { fingerprint, face, iris };

// The platform's check that the person at the device is its owner (biometrics or the device
// passcode), used to open the vault without the master password. Linux desktops offer none to
// applications today; a plug-in may provide one. Every call may raise a Failure.
class LocalAuthentication {
public:
  virtual ~LocalAuthentication() = default;
  // The kinds of biometrics the device can check; empty when it checks the passcode only.
  virtual Task<std::vector<BiometricKind>> availableBiometrics() = 0;
  // Asks the person, giving reason; true when they passed, false when they cancelled or were
  // refused.
  virtual Task<bool> authenticate(std::string reason) = 0;
};

} // namespace vesk
