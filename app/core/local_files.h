#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The bytes of a regular file on this device, or none when it is missing, unreadable, not a
// regular file (a pipe or a device is never waited on) or larger than most bytes. Blocks: call
// it off the loop for anything that may be large.
std::optional<std::string> readLocalFile(const std::string& path, std::size_t most);

// The names in a folder on this device (without "." and ".."), or none when it cannot be listed.
// At most most names are read.
std::optional<std::vector<std::string>> listLocalFolder(const std::string& path, std::size_t most);

} // namespace vesk
