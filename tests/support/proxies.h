#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace vesk::testing {

// A real proxy on a free loopback port that wants the given username and password: microsocks
// for SOCKS5, tinyproxy for HTTP CONNECT.
class RealProxy {
public:
  enum class Kind { socks5, http };
  RealProxy(Kind kind, const std::string& username, const std::string& password);
  int port() const { return m_port; }

private:
  TempDir m_folder;
  int m_port = 0;
  std::unique_ptr<ChildProcess> m_process;
};

} // namespace vesk::testing
