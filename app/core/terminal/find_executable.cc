/*
 * Looks a program up by testing the PATH directories in order.
 */
#include "app/core/terminal/find_executable.h"

#include <glib.h>

#include <filesystem>
#include <sstream>

namespace vesk {

std::optional<std::string> findExecutable(const std::string& name) {
  const char* path = g_getenv("PATH");
  // A std::istringstream cannot be built from a null pointer, hence the empty text.
  std::istringstream entries(path ? path : "");
  std::string directory;
  while (std::getline(entries, directory, ':')) {
    if (directory.empty()) continue;
    const std::string candidate = directory + "/" + name;
    std::error_code error;
    // With the error_code overload a directory that cannot be examined does not throw; the search
    // goes on.
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> findMoshClient() { return findExecutable("mosh-client"); }

} // namespace vesk
