// This device's files as the file browser sees them: listing with the parent entry and links
// shown as what they point to, streams both ways, and the sentences of failed changes.
#include "app/core/failure.h"
#include "app/core/files/local_file_source.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using testing::runUntilDone;

// A stream of the given chunks.
class Chunks final : public ByteStream {
public:
  explicit Chunks(std::vector<std::string> chunks) : m_chunks(std::move(chunks)) {}
  Task<std::optional<std::string>> next() override {
    if (m_next == m_chunks.size()) co_return std::nullopt;
    co_return m_chunks[m_next++];
  }

private:
  std::vector<std::string> m_chunks;
  std::size_t m_next = 0;
};

Task<std::string> readAll(FileSource& source, std::string path) {
  std::unique_ptr<ByteStream> stream = co_await source.read(std::move(path));
  std::string all;
  while (std::optional<std::string> chunk = co_await stream->next()) all += *chunk;
  co_return all;
}

std::string messageOf(Task<void> task) {
  const std::optional<FileOpFailure> failure = testing::failureOf<FileOpFailure>(std::move(task));
  return failure ? failure->message() : "";
}

TEST(LocalFileSourceTest, ListsWithTheParentAndLinksAsWhatTheyPointTo) {
  testing::TempDir folder;
  std::filesystem::create_directory(folder.file("docs"));
  std::ofstream(folder.file("notes.txt")) << "twelve bytes";
  std::filesystem::create_directory_symlink(folder.file("docs"), folder.file("shortcut"));
  LocalFileSource source;
  const std::vector<FileEntry> entries = runUntilDone(source.list(folder.path()));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "..");
  EXPECT_EQ(entries[0].path, parentOf(folder.path()));
  std::map<std::string, FileEntry> byName;
  for (const FileEntry& entry : entries) byName[entry.name] = entry;
  EXPECT_TRUE(byName["docs"].isDirectory);
  EXPECT_EQ(byName["docs"].size, std::nullopt);
  EXPECT_TRUE(byName["shortcut"].isDirectory);
  EXPECT_FALSE(byName["shortcut"].isLink);
  EXPECT_EQ(byName["notes.txt"].size, 12u);
  EXPECT_EQ(byName["notes.txt"].path, folder.file("notes.txt"));
  EXPECT_TRUE(byName["notes.txt"].modified.has_value());

  const std::vector<FileEntry> root = runUntilDone(source.list("/"));
  EXPECT_TRUE(
      std::none_of(root.begin(), root.end(), [](const FileEntry& e) { return e.isParent(); }));
  const std::optional<FileOpFailure> missing =
      testing::failureOf<FileOpFailure>(source.list(folder.file("gone")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message(), "There is no folder at " + folder.file("gone") + ".");
}

TEST(LocalFileSourceTest, WritesAndReadsStreamsWithProgress) {
  testing::TempDir folder;
  LocalFileSource source;
  std::vector<std::string> chunks;
  std::string all;
  for (int i = 0; i < 5; ++i) {
    chunks.push_back(std::string(300 * 1024, static_cast<char>('a' + i)));
    all += chunks.back();
  }
  Chunks bytes(chunks);
  std::vector<std::uint64_t> progress;
  runUntilDone(source.write(folder.file("big"), bytes,
                            [&](std::uint64_t written) { progress.push_back(written); }));
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.back(), all.size());
  EXPECT_EQ(runUntilDone(readAll(source, folder.file("big"))), all);
  // Writing again replaces the file.
  Chunks shorter({"short"});
  runUntilDone(source.write(folder.file("big"), shorter, {}));
  EXPECT_EQ(runUntilDone(readAll(source, folder.file("big"))), "short");
}

TEST(LocalFileSourceTest, ChangesAndTheirFailures) {
  testing::TempDir folder;
  LocalFileSource source;
  runUntilDone(source.makeDirectory(folder.file("made")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("made")));
  EXPECT_FALSE(messageOf(source.makeDirectory(folder.file("made"))).empty());
  EXPECT_FALSE(messageOf(source.makeDirectory(folder.file("no/such/parent"))).empty());

  std::ofstream(folder.file("made/inside.txt")) << "x";
  runUntilDone(source.rename(folder.file("made/inside.txt"), folder.file("made/renamed.txt")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("made/renamed.txt")));
  // A folder goes only when empty; the system's reason is a sentence.
  const std::string refused = messageOf(source.deleteEntry(
      FileEntry{.name = "made", .path = folder.file("made"), .isDirectory = true}));
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(refused.back(), '.');
  EXPECT_TRUE(std::filesystem::exists(folder.file("made")));
  runUntilDone(source.deleteEntry(
      FileEntry{.name = "renamed.txt", .path = folder.file("made/renamed.txt")}));
  runUntilDone(source.deleteEntry(
      FileEntry{.name = "made", .path = folder.file("made"), .isDirectory = true}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("made")));
  EXPECT_FALSE(messageOf(source.rename(folder.file("gone"), folder.file("still gone"))).empty());
}

} // namespace
} // namespace vesk
