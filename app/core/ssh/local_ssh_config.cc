/*
 * Supplies SSH configuration parsing with callbacks that read local files and list local folders,
 * each call carrying its own upper limit.
 */
#include "app/core/ssh/local_ssh_config.h"

#include "app/core/local_files.h"

namespace vesk {

SshConfigFiles localSshConfigFiles(const std::string& home) {
  return SshConfigFiles{
      .home = home,
      .readFile = [](const std::string& path) { return readLocalFile(path, kMostSshConfigFile); },
      .listFolder =
          [](const std::string& folder) { return listLocalFolder(folder, kMostIncludedFiles); }};
}

} // namespace vesk
