#pragma once

#include "app/core/async/task.h"
#include "app/core/secret_text.h"
#include "app/core/unique_fd.h"

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

enum class ProxyKind { http, socks5 };

struct ProxyTarget {
  ProxyKind kind = ProxyKind::socks5;
  std::string proxyHost;
  int proxyPort = 0;
  std::string targetHost;
  int targetPort = 22;
  std::optional<std::string> username; // an empty one counts as none
  std::optional<SecretText> password;
};

struct ProxyLimits {
  std::chrono::milliseconds connect{20000};   // the TCP connection to the proxy
  std::chrono::milliseconds handshake{20000}; // the whole conversation with it
};

// A socket to target through the proxy (SOCKS5 with username and password sign-in, or HTTP
// CONNECT with Basic authorisation), ready for the SSH library: nothing the proxy sent after its
// reply has been read from it. Every failure is a ProxyFailure with a sentence for the person;
// a connect that runs out of time raises TimeoutError.
Task<UniqueFd> connectThroughProxy(ProxyTarget target, ProxyLimits limits = {});

} // namespace vesk
