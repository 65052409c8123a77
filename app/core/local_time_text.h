#pragma once

#include <chrono>
#include <string>

namespace vesk {

// A moment as a person reads it here, in the locale's format: "Mar 4, 2025 9:05 PM" in English
// (and where no language is set), the locale's date and time of day elsewhere. Empty when the
// moment cannot be shown.
std::string localDateTime(std::chrono::sys_seconds moment);

// The day of a moment, as localDateTime writes it: "Mar 4, 2025" in English.
std::string localDate(std::chrono::sys_seconds moment);

// A moment in local time in the given strftime format ("%Y%m%d-%H%M"); empty when it cannot be
// shown.
std::string localTimeText(std::chrono::sys_seconds moment, const std::string& format);

} // namespace vesk
