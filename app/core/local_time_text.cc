/*
 * Formats moments in local time for display. localDateTime and localDate choose a fixed English
 * pattern or the locale's own formats, and localTimeText does the conversion for both.
 */
#include "app/core/local_time_text.h"

#include <clocale>
#include <ctime>
#include <langinfo.h>

namespace vesk {
namespace {

// The locale's time of day without seconds ("%H:%M" for "%H:%M:%S").
std::string timeOfDayFormat() {
  std::string format = nl_langinfo(T_FMT);
  if (format == "%r") format = nl_langinfo(T_FMT_AMPM);
  if (format == "%T") format = "%H:%M:%S";
  // The forms with a separator come first: removing a bare "%S" from "%H:%M:%S" would leave
  // "%H:%M:" with its colon.
  for (const char* seconds : {":%S", ".%S", "%S"}) {
    if (const std::size_t at = format.find(seconds); at != std::string::npos) {
      format.erase(at, std::char_traits<char>::length(seconds));
    }
  }
  return format;
}

// Whether dates are written the English way here (also where no language is set).
bool englishDates() {
  // A null locale argument only asks for the current setting and changes nothing.
  const char* current = std::setlocale(LC_TIME, nullptr);
  const std::string locale = current ? current : "C";
  // The prefix test for "C" also takes in names such as "C.UTF-8".
  return locale.starts_with("en") || locale.starts_with("C") || locale == "POSIX";
}

} // namespace

std::string localTimeText(std::chrono::sys_seconds moment, const std::string& format) {
  const std::time_t time = moment.time_since_epoch().count();
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char text[128];
  // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
  const std::size_t length = std::strftime(text, sizeof text, format.c_str(), &local);
  return std::string(text, length);
}

std::string localDateTime(std::chrono::sys_seconds moment) {
  const bool english = englishDates();
  std::string text =
      localTimeText(moment, english ? "%b %-d, %Y %-I:%M %p"
                                    : std::string(nl_langinfo(D_FMT)) + " " + timeOfDayFormat());
  while (!text.empty() && text.back() == ' ') text.pop_back(); // a locale without AM/PM
  return text;
}

std::string localDate(std::chrono::sys_seconds moment) {
  return localTimeText(moment, englishDates() ? "%b %-d, %Y" : nl_langinfo(D_FMT));
}

} // namespace vesk
