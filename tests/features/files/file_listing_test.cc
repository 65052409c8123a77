// How the pane orders a folder and words sizes and times.
#include "app/features/files/file_listing.h"

#include <glib.h>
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

TEST(FileListingTest, NamesThatAreNotUtf8ShowTheirBytesAsReplacements) {
  EXPECT_EQ(displayName("caf\xc3\xa9.txt"), "caf\xc3\xa9.txt");
  const std::string shown = displayName("caf\xe9.txt"); // Latin-1
  EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr)) << shown;
  EXPECT_TRUE(shown.starts_with("caf") && shown.ends_with(".txt")) << shown;
  std::vector<FileEntry> entries = {{.name = "b\xff"}, {.name = "A"}, {.name = "\xfe"}};
  sortEntries(entries); // sorts by what shows, without tripping over the bytes
  EXPECT_EQ(entries[0].name, "A");
  EXPECT_EQ(entries[1].name, "b\xff");
}

// What shows is what is there: characters that act or turn text around show as escapes.
TEST(FileListingTest, ControlAndDirectionCharactersShowAsEscapes) {
  const std::pair<std::string, std::string> names[] = {
      {"report\x1b[31m.txt", "report\\x1B[31m.txt"},
      {"a\tb\rc", "a\\x09b\\x0Dc"},
      {"del\x7f", "del\\x7F"},
      {"next\xc2\x85line", "next\\u0085line"},
      {"invoice\xe2\x80\xaegpj.exe", "invoice\\u202Egpj.exe"},
      {"iso\xe2\x81\xa6late", "iso\\u2066late"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt"},
  };
  for (const auto& [name, shown] : names) EXPECT_EQ(displayName(name), shown) << shown;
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
