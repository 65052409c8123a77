#pragma once

#include <string>

namespace vesk {

// text in Unicode lower case, as a person reads "Production" and "production" as one word.
std::string lowerCase(const std::string& text);

} // namespace vesk
