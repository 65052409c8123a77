#pragma once

#include "app/core/async/task.h"
#include "app/platform/platform_registry.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vesk {

// The path of the file name in ~/.ssh when it exists; otherwise the file the person chooses
// (the chooser titled title, confirmed with "Import", starting in ~/.ssh); none when they
// cancel.
Task<std::optional<std::string>> sshFileOrChosen(PlatformRegistry& platform, std::string name,
                                                 std::string title);

// The sentence for a file that could not be read, or was larger than most bytes.
std::string unreadableFileMessage(const std::string& path, std::size_t most);

} // namespace vesk
