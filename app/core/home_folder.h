#pragma once

#include <optional>
#include <string>

namespace vesk {

// The person's home folder: HOME, else USERPROFILE; none when neither is set.
std::optional<std::string> homeFolder();

// The person's user name on this device: USER, else USERNAME, else the account's name, as the
// OpenSSH client takes it.
std::string localUserName();

} // namespace vesk
