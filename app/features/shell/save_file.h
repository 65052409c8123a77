#pragma once

#include "app/core/async/task.h"
#include "app/platform/file_chooser.h"

#include <optional>
#include <string>

namespace vesk {

// Asks where to save (suggesting suggestedName, starting in startFolder when it is not empty),
// writes bytes there and answers the path; nothing when the person cancelled. A file that
// cannot be written fails with a StorageFailure.
Task<std::optional<std::string>> saveFile(FileChooser& chooser, std::string title,
                                          std::string suggestedName, std::string bytes,
                                          std::string startFolder);

} // namespace vesk
