#pragma once

#include <exception>
#include <functional>
#include <string>

namespace vesk {

// Where failures that no caller caught end up (detached tasks, toolkit callbacks). The app's
// entry installs the error capture here; until then they are printed as warnings.
using UnhandledFailureHandler = std::function<void(std::exception_ptr)>;

void setUnhandledFailureHandler(UnhandledFailureHandler handler);
void reportUnhandledFailure(std::exception_ptr failure) noexcept;

// The text form of a caught exception: its type name and its message.
std::string describeFailure(std::exception_ptr failure);

} // namespace vesk
