/*
 * Turns raw file entries into what a pane shows: their order, and text for names, sizes and dates.
 * Sorting uses the displayed name, so the order matches what people read and not the raw bytes.
 */
#include "app/features/files/file_listing.h"

#include "app/core/control_characters.h"
#include "app/core/local_time_text.h"
#include "app/core/lower_case.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vesk {
std::string displayName(const std::string& name) {
  gchar* shown = g_filename_display_name(name.c_str());
  std::string result = escapedControls(shown);
  g_free(shown);
  return result;
}

void sortEntries(std::vector<FileEntry>& entries) {
  std::vector<std::pair<std::string, FileEntry>> keyed;
  keyed.reserve(entries.size());
  // The key is made once per entry rather than in every comparison. Moving the entry in the same
  // call is fine: the key is a new string.
  for (FileEntry& entry : entries)
    keyed.emplace_back(lowerCase(displayName(entry.name)), std::move(entry));
  // Stable, so names that differ in case alone, such as "A.txt" and "a.txt", keep the order they
  // came in.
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
  // Stops at TB, so larger sizes remain a growing number of TB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  // A full stop before the decimal whatever the locale says.
  char number[G_ASCII_DTOSTR_BUF_SIZE];
  // 1536 bytes become 1.5 and show as "1.5 KB"; 11000 become about 10.74 and show as "11 KB".
  // Plain bytes get no decimal.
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
    if (std::string when = localDateTime(*entry.modified); !when.empty()) parts.push_back(when);
  }
  std::string subtitle;
  for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : "  ·  ") + part;
  return subtitle;
}

} // namespace vesk
