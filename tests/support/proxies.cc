#include "tests/support/proxies.h"

#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace vesk::testing {
namespace {

bool accepting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

} // namespace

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
  if (!waitFor([this] { return accepting(m_port); })) ADD_FAILURE() << argv[0] << " did not start";
}

} // namespace vesk::testing
