/*
 * Reads small pieces of the local file system with blocking POSIX calls, each bounded by a limit
 * from the caller and answering nullopt on failure.
 */
#include "app/core/local_files.h"

#include "app/core/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vesk {

std::optional<std::string> readLocalFile(const std::string& path, std::size_t most) {
  // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // Measured through the open descriptor, not the path, so the file checked is the one read. A
  // file of exactly most bytes is accepted.
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::size_t>(status.st_size) > most) {
    return std::nullopt;
  }
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    // A signal cut the call short before any data arrived, so it is simply repeated.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    // The file may have grown since it was measured.
    if (text.size() + static_cast<std::size_t>(count) > most) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

std::optional<std::vector<std::string>> listLocalFolder(const std::string& path, std::size_t most) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) return std::nullopt;
  std::vector<std::string> names;
  // Only kept names count towards the limit; "." and ".." do not use it up.
  while (names.size() < most) {
    const dirent* entry = ::readdir(folder.get());
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

} // namespace vesk
