#pragma once

#include "app/core/async/task.h"
#include "app/core/files/file_source.h"

#include <string>

namespace vesk {

// What a preview shows of a file's bytes.
struct PreviewContent {
  enum class Kind { image, noPreview, empty, text };
  Kind kind = Kind::text;
  std::string text; // for text: what to show (at most 100K characters and a note)
};

// Previews read at most this much.
inline constexpr std::uint64_t kPreviewLimit = 5 * 1024 * 1024;

// The file's bytes for a preview. Raises FileOpFailure with the limit's sentence at once when
// the listed size is over the limit, or as soon as more than that has arrived.
Task<std::string> readForPreview(FileSource& source, FileEntry entry);

// How bytes named name are shown: an image by its extension; no preview when a zero byte is
// among the first 8,000; else UTF-8 text (malformed sequences replaced), cut at 100,000
// characters.
PreviewContent previewContentOf(const std::string& name, const std::string& bytes);

} // namespace vesk
