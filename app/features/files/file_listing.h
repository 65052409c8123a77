#pragma once

#include "app/core/files/file_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// A folder's entries in the order the pane shows them: ".." first, then folders, then the rest,
// each group by name without regard to case.
void sortEntries(std::vector<FileEntry>& entries);

// A name as people see it: names that are not UTF-8 (the raw bytes stay in the entry) show
// their bytes as replacement characters, and control and direction characters show as escapes.
std::string displayName(const std::string& name);

// A size for people: "0 B", "1023 B", "1.5 KB", "11 KB", "1.0 GB" (one decimal below 10).
std::string humanSize(std::uint64_t bytes);

// The line under an entry's name: its size and when it changed, those it has, joined by "  ·  ";
// empty for "..".
std::string entrySubtitle(const FileEntry& entry);

} // namespace vesk
