#pragma once

#include <gio/gio.h>

#include <string>

namespace vesk::sync {

// The address a connected socket's peer speaks from, as text; empty when it has none.
std::string remoteAddressOf(GSocket* socket);

// Whom a limit counts: an IPv4 address, or the /64 network of an IPv6 one (a subscriber's usual
// share, across which it could otherwise spread its tries or its connections).
std::string clientOf(const std::string& address);

} // namespace vesk::sync
