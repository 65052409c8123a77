#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_shell_channel.h"

#include <cstddef>
#include <string>

namespace vesk {

// What a command writes (both streams), until its output ends or its channel closes, as UTF-8
// text with malformed sequences replaced: the first kMostCommandOutput bytes. Reading stops there
// (a host could otherwise print without end); the channel is then left to its owner to close.
constexpr std::size_t kMostCommandOutput = 64 * 1024;
Task<std::string> outputOf(SshShellChannel& command);

} // namespace vesk
