#pragma once

#include <optional>
#include <string>

namespace vesk {

// The first directory of PATH (empty entries skipped) holding a file called name, joined with
// it; nothing when none does or PATH is unset. Nothing is appended to name, and whether the file
// may be executed is not checked.
std::optional<std::string> findExecutable(const std::string& name);

// The Mosh client program, when installed.
std::optional<std::string> findMoshClient();

} // namespace vesk
