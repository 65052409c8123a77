// How the pane orders a folder and words sizes and times.
#include "app/features/files/file_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk {
namespace {

TEST(FileListingTest, ParentFirstThenFoldersThenFilesByNameWithoutCase) {
  std::vector<FileEntry> entries = {
      {.name = "b.txt"}, {.name = "A", .isDirectory = true},    {.name = "..", .isDirectory = true},
      {.name = "a.txt"}, {.name = "zeta", .isDirectory = true}, {.name = "B.md"}};
  sortEntries(entries);
  std::vector<std::string> names;
  for (const FileEntry& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "A", "zeta", "a.txt", "B.md", "b.txt"}));
}

TEST(FileListingTest, SizesAndSubtitles) {
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0 B"},       {1023, "1023 B"}, {1024, "1.0 KB"},       {1536, "1.5 KB"},
      {10240, "10 KB"}, {10752, "11 KB"}, {1073741824, "1.0 GB"}, {5ull << 50, "5120 TB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(humanSize(bytes), text) << bytes;

  setenv("TZ", "UTC", 1);
  tzset();
  const FileEntry file{.name = "report.pdf",
                       .size = 1536,
                       .modified = std::chrono::sys_seconds(std::chrono::seconds(1741122300))};
  EXPECT_EQ(entrySubtitle(file), "1.5 KB  ·  Mar 4, 2025 9:05 PM");
  EXPECT_EQ(entrySubtitle(FileEntry{.name = "..", .isDirectory = true}), "");
  EXPECT_EQ(entrySubtitle(FileEntry{.name = "folder", .isDirectory = true}), "");
}

} // namespace
} // namespace vesk
