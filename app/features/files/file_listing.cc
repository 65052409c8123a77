#include "app/features/files/file_listing.h"

#include "app/core/control_characters.h"
#include "app/core/lower_case.h"

#include <glib.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>

namespace vesk {
namespace {

// The locale's time of day without seconds ("%H:%M" for "%H:%M:%S").
std::string timeOfDayFormat() {
  std::string format = nl_langinfo(T_FMT);
  if (format == "%r") format = nl_langinfo(T_FMT_AMPM);
  if (format == "%T") format = "%H:%M:%S";
  for (const char* seconds : {":%S", ".%S", "%S"}) {
    if (const std::size_t at = format.find(seconds); at != std::string::npos) {
      format.erase(at, std::char_traits<char>::length(seconds));
    }
  }
  return format;
}

// When an entry changed, in the locale's format: "Mar 4, 2025 9:05 PM" in English (and where
// no language is set), the locale's date and time of day elsewhere.
std::string whenChanged(std::chrono::sys_seconds modified) {
  const std::time_t time = modified.time_since_epoch().count();
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  const std::string locale =
      std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
  const bool english = locale.starts_with("en") || locale.starts_with("C") || locale == "POSIX";
  const std::string format =
      english ? "%b %-d, %Y %-I:%M %p" : std::string(nl_langinfo(D_FMT)) + " " + timeOfDayFormat();
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, format.c_str(), &local);
  std::string result(text, length);
  while (!result.empty() && result.back() == ' ') result.pop_back(); // a locale without AM/PM
  return result;
}

} // namespace

std::string displayName(const std::string& name) {
  gchar* shown = g_filename_display_name(name.c_str());
  std::string result = escapedControls(shown);
  g_free(shown);
  return result;
}

void sortEntries(std::vector<FileEntry>& entries) {
  std::vector<std::pair<std::string, FileEntry>> keyed;
  keyed.reserve(entries.size());
  for (FileEntry& entry : entries)
    keyed.emplace_back(lowerCase(displayName(entry.name)), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int groupA = a.second.isParent() ? 0 : a.second.isDirectory ? 1 : 2;
    const int groupB = b.second.isParent() ? 0 : b.second.isDirectory ? 1 : 2;
    if (groupA != groupB) return groupA < groupB;
    return a.first < b.first;
  });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
}

std::string humanSize(std::uint64_t bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  // A full stop before the decimal whatever the locale says.
  char number[G_ASCII_DTOSTR_BUF_SIZE];
  if (value < 10 && unit > 0) {
    g_ascii_formatd(number, sizeof number, "%.1f", value);
  } else {
    g_ascii_formatd(number, sizeof number, "%.0f", std::round(value));
  }
  return std::string(number) + " " + kUnits[unit];
}

std::string entrySubtitle(const FileEntry& entry) {
  if (entry.isParent()) return {};
  std::vector<std::string> parts;
  if (entry.size) parts.push_back(humanSize(*entry.size));
  if (entry.modified) {
    if (std::string when = whenChanged(*entry.modified); !when.empty()) parts.push_back(when);
  }
  std::string subtitle;
  for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : "  ·  ") + part;
  return subtitle;
}

} // namespace vesk
