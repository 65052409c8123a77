#pragma once

#include "app/core/async/task.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct FileFilter {
  std::string name;                  // "Backups"
  std::vector<std::string> patterns; // "*.veskbackup"
};

struct OpenFileOptions {
  std::string title;
  std::string acceptLabel = "_Open"; // the confirm button, with its mnemonic
  std::vector<FileFilter> filters;
  std::string startFolder; // empty: the chooser's own choice
  bool showHidden = false;
};

struct SaveFileOptions {
  std::string title;
  std::string suggestedName;
  std::string startFolder; // empty: the chooser's own choice
};

// The desktop's open and save dialogs. Each answers the chosen path, or nothing when the person
// cancelled.
class FileChooser {
public:
  virtual ~FileChooser() = default;
  virtual Task<std::optional<std::string>> openFile(OpenFileOptions options) = 0;
  virtual Task<std::optional<std::string>> chooseSaveLocation(SaveFileOptions options) = 0;
};

} // namespace vesk
