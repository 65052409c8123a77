#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// text in single quotes for a POSIX shell, each single quote in it written '\''.
std::string shellQuote(const std::string& text);

// The one line a new remote shell is sent after it starts: exports of the host's variables the
// server refused to set (rejected holds "env:NAME" entries; names a shell cannot take are
// skipped), a change to the start folder, then the startup command, joined with " && " and
// ended by a line feed. Empty when there is nothing to do. None when a value it would type holds
// a control character: typed into a terminal, it would act (erase the line, end it) before any
// quoting could keep it a value.
std::optional<std::string> shellStartLine(const std::vector<std::string>& rejected,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& initialPath, const std::string& startupCommand);

} // namespace vesk
