#pragma once

#include <string>

namespace vesk {

// A random UUID (version 4) in its usual 36-character text form.
std::string newUuid();

} // namespace vesk
