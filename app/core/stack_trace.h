#pragma once

#include <string>

namespace vesk {

// The calling thread's stack, one frame per line, innermost first (this function left out).
std::string currentStackTrace();

} // namespace vesk
