#pragma once

#include "app/core/ssh/ssh_config.h"

namespace vesk {

// The largest client configuration or included file read.
inline constexpr std::size_t kMostSshConfigFile = 32 * 1024 * 1024;

// Reading a configuration's included files and folders from this device, for the person whose
// home folder is home. Blocks: parse with it off the loop.
SshConfigFiles localSshConfigFiles(const std::string& home);

} // namespace vesk
