#include "tests/support/proxies.h"

#include "tests/support/sshd.h"

#include <gtest/gtest.h>


#include <fstream>

namespace vesk::testing {
RealProxy::RealProxy(Kind kind, const std::string& username, const std::string& password) {
  m_port = freeLoopbackPort();
  std::vector<std::string> argv;
  if (kind == Kind::socks5) {
    requireProgram("microsocks", "microsocks");
    argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-u", username,
            "-P", password};
  } else {
    requireProgram("tinyproxy", "tinyproxy");
    std::ofstream(m_folder.file("tinyproxy.conf"))
        << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
        << "BasicAuth " << username << " " << password << "\nLogLevel Critical\n";
    argv = {"tinyproxy", "-d", "-c", m_folder.file("tinyproxy.conf")};
  }
  m_process = std::make_unique<ChildProcess>(argv, ChildOptions{.silenceErrors = true});
  if (!waitFor([this] { return acceptingOnLoopback(m_port); })) ADD_FAILURE() << argv[0] << " did not start";
}

} // namespace vesk::testing
