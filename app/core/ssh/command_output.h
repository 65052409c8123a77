#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_shell_channel.h"

#include <string>

namespace vesk {

// Everything a command writes (both streams), until its output ends or its channel closes, as
// UTF-8 text with malformed sequences replaced.
Task<std::string> outputOf(SshShellChannel& command);

} // namespace vesk
