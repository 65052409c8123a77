#pragma once

#include <string>

namespace vesk {

// text trimmed, ending in a full stop: a system's error text often has none.
std::string asSentence(const std::string& text);

} // namespace vesk
