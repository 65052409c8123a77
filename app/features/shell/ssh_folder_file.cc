/*
 * Finds a named file in the .ssh folder or lets the person choose one, and words the message for a
 * file that cannot be read.
 */
#include "app/features/shell/ssh_folder_file.h"

#include "app/core/home_folder.h"

#include <filesystem>

namespace vesk {

Task<std::optional<std::string>> sshFileOrChosen(PlatformRegistry& platform, std::string name,
                                                 std::string title) {
  const std::optional<std::string> home = homeFolder();
  if (home && std::filesystem::exists(*home + "/.ssh/" + name)) co_return *home + "/.ssh/" + name;
  FileChooser* chooser = platform.fileChooser();
  if (!chooser) co_return std::nullopt;
  // Hidden files are shown because names with a leading dot, like .ssh itself, would otherwise be
  // left out.
  OpenFileOptions options{.title = std::move(title),
                          .acceptLabel = "_Import",
                          .startFolder = home ? *home + "/.ssh" : "",
                          .showHidden = true};
  co_return co_await chooser->openFile(std::move(options));
}

// most is in bytes and is cut to whole megabytes: 1572864 reads as 1 MB.
std::string unreadableFileMessage(const std::string& path, std::size_t most) {
  return "Vesk could not read " + std::filesystem::path(path).filename().string() +
         ". It must be a text file of up to " + std::to_string(most / (1024 * 1024)) + " MB.";
}

} // namespace vesk
