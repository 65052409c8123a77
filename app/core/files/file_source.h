#pragma once

#include "app/core/async/task.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One entry of a folder as a file source lists it.
struct FileEntry {
  std::string name; // ".." for the parent folder
  std::string path; // full path in its source; for ".." the parent folder's
  bool isDirectory = false;
  std::optional<std::uint64_t> size; // regular files only
  std::optional<std::chrono::sys_seconds> modified;
  bool isLink = false;

  bool isParent() const { return name == ".."; }
};

// A file's content, chunk by chunk.
class ByteStream {
public:
  virtual ~ByteStream() = default;
  // The next chunk, or nothing at the end.
  virtual Task<std::optional<std::string>> next() = 0;
};

// The most entries a listing gives (besides ".."): a folder that holds more shows its first ones
// only, so that a host listing without end cannot fill memory or hold up the screen.
constexpr std::size_t kMostListedEntries = 100'000;

// A file system the file browser shows: this device's or a host's. Paths are POSIX paths on
// both. Operations raise FileOpFailure with a sentence for the user.
class FileSource {
public:
  virtual ~FileSource() = default;

  // The name shown for the source.
  virtual std::string label() const = 0;
  // The folder's entries, ".." first except at the root; at most kMostListedEntries others.
  virtual Task<std::vector<FileEntry>> list(std::string path) = 0;
  // The folder to start in.
  virtual Task<std::string> home() = 0;
  virtual Task<std::unique_ptr<ByteStream>> read(std::string path) = 0;
  // Creates or replaces the file with the stream's bytes; onProgress hears the bytes written
  // so far.
  virtual Task<void> write(std::string path, ByteStream& bytes,
                           std::function<void(std::uint64_t)> onProgress) = 0;
  // Renames or moves an entry (both full paths).
  virtual Task<void> rename(std::string from, std::string to) = 0;
  // Moves a complete file from one path to another, in place of a file already there (never of
  // a folder). When it fails with the file there still whole, the file at from is removed; should
  // the file there be gone already, the one at from is kept.
  virtual Task<void> replace(std::string from, std::string to) = 0;
  // A file, or an empty folder.
  virtual Task<void> deleteEntry(FileEntry entry) = 0;
  virtual Task<void> makeDirectory(std::string path) = 0;
  // Removes what a write left at path when it was cut off midway (its task cancelled), where
  // that can be done or asked for without waiting; else it stays.
  virtual void abandon(const std::string& path) { static_cast<void>(path); }
};

// The POSIX directory part of path; "/" when that is empty.
std::string parentOf(std::string_view path);
// folder and name with one "/" between them.
std::string joinPath(std::string_view folder, std::string_view name);
// Whether name can be one entry of a folder: not empty, not "." or "..", without "/" or NUL.
// A name from a host that is not one could lead a path out of the folder it was joined to.
bool isPlainName(std::string_view name);

} // namespace vesk
