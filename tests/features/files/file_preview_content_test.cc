// What a preview reads of a file and how it shows the bytes.
#include "app/core/failure.h"
#include "app/core/files/local_file_source.h"
#include "app/features/files/file_preview_content.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using Kind = PreviewContent::Kind;

TEST(FilePreviewContentTest, BytesAreShownByTheirKind) {
  std::string zeroAt7999(8500, 'a');
  zeroAt7999[7999] = '\0';
  std::string zeroAt8000(8500, 'a');
  zeroAt8000[8000] = '\0';
  const struct {
    std::string name;
    std::string bytes;
    Kind kind;
  } cases[] = {
      {"logo.PNG", "not really a png", Kind::image},
      {"photo.jpeg", "", Kind::image},
      {"README", zeroAt7999, Kind::noPreview},
      {"README", zeroAt8000, Kind::text},
      {"empty.txt", "", Kind::empty},
      {"png", "no extension", Kind::text},
  };
  for (const auto& c : cases) EXPECT_EQ(previewContentOf(c.name, c.bytes).kind, c.kind) << c.name;

  EXPECT_EQ(previewContentOf("bad.txt", "caf\xc3").text, "caf\xef\xbf\xbd"); // replaced
  const std::string longText(100001, 'x');
  EXPECT_EQ(previewContentOf("long.txt", longText).text,
            std::string(100000, 'x') + "\n\n(Showing the first 100K characters.)");
  EXPECT_EQ(previewContentOf("exact.txt", std::string(100000, 'x')).text, std::string(100000, 'x'));
}

TEST(FilePreviewContentTest, ReadingStopsAtTheLimit) {
  testing::TempDir folder;
  std::ofstream(folder.file("big.log")) << std::string(kPreviewLimit + 1, 'x');
  std::ofstream(folder.file("small.log")) << "a few words";
  LocalFileSource source;
  const std::string sentence =
      "Preview is limited to files under 5 MB. Save the file to open it in another app.";
  // Listed over the limit: refused before anything is read (the file is not even there).
  const std::optional<FileOpFailure> listed = testing::failureOf<FileOpFailure>(readForPreview(
      source, FileEntry{.name = "gone", .path = folder.file("gone"), .size = kPreviewLimit + 1}));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->message(), sentence);
  // Listed without a size: refused once more than the limit arrives.
  const std::optional<FileOpFailure> read = testing::failureOf<FileOpFailure>(
      readForPreview(source, FileEntry{.name = "big.log", .path = folder.file("big.log")}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->message(), sentence);
  EXPECT_EQ(testing::runUntilDone(readForPreview(
                source, FileEntry{.name = "small.log", .path = folder.file("small.log")})),
            "a few words");
}

} // namespace
} // namespace vesk
