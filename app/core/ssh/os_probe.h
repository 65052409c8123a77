#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_connection.h"
#include "app/models/host_os.h"

#include <chrono>
#include <optional>

namespace vesk {

// Asks the host what it runs with harmless commands (os-release or uname, then the Windows
// version), each within limit; a failure or silence counts as no answer. None when nothing was
// recognised.
Task<std::optional<HostOs>> probeOs(SshConnection& connection,
                                    std::chrono::milliseconds limit = std::chrono::seconds(15));

} // namespace vesk
