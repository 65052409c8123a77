/*
 * Fetches a file's bytes up to a fixed limit and decides from its name and bytes how they can be
 * shown. The two steps are separate: readForPreview waits on the source and throws when there is
 * too much, while previewContentOf is a plain function of what was read.
 */
#include "app/features/files/file_preview_content.h"

#include "app/core/failure.h"
#include "app/core/lower_case.h"

#include <glib.h>

#include <array>

namespace vesk {
namespace {

constexpr char kTooBig[] =
    "Preview is limited to files under 5 MB. Save the file to open it in another app.";
constexpr std::size_t kBinaryWindow = 8000;
constexpr glong kMostCharacters = 100000;

bool isImageName(const std::string& name) {
  // The extension starts at the last dot and includes it: "Photo.JPG" gives ".jpg" and is an
  // image, "a.png.gz" gives ".gz" and is not.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = lowerCase(name.substr(dot));
  static const std::array<const char*, 6> kImages{".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
  for (const char* image : kImages) {
    if (extension == image) return true;
  }
  return false;
}

} // namespace

Task<std::string> readForPreview(FileSource& source, FileEntry entry) {
  // A listing may give no size, so the bytes are counted again as they arrive.
  if (entry.size && *entry.size > kPreviewLimit) throw FileOpFailure(kTooBig);
  std::unique_ptr<ByteStream> stream = co_await source.read(entry.path);
  std::string bytes;
  while (std::optional<std::string> chunk = co_await stream->next()) {
    bytes += *chunk;
    // The stream goes with this step: the rest is not read.
    if (bytes.size() > kPreviewLimit) throw FileOpFailure(kTooBig);
  }
  co_return bytes;
}

PreviewContent previewContentOf(const std::string& name, const std::string& bytes) {
  // Goes before the zero-byte test, which pictures would usually fail.
  if (isImageName(name)) return {.kind = PreviewContent::Kind::image};
  // Without a zero byte find gives npos, the largest size, so the comparison is false then too.
  if (bytes.find('\0') < kBinaryWindow) return {.kind = PreviewContent::Kind::noPreview};
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text = valid;
  g_free(valid);
  if (text.empty()) return {.kind = PreviewContent::Kind::empty};
  if (g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) > kMostCharacters) {
    // The limit counts characters but resize takes bytes: 150,000 two-byte letters are cut at byte
    // 200,000, between two characters.
    const char* end = g_utf8_offset_to_pointer(text.c_str(), kMostCharacters);
    text.resize(static_cast<std::size_t>(end - text.c_str()));
    text += "\n\n(Showing the first 100K characters.)";
  }
  return {.kind = PreviewContent::Kind::text, .text = text};
}

} // namespace vesk
