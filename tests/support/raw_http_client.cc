#include "tests/support/raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vesk::testing {

RawHttpClient::RawHttpClient(const std::string& url, const std::string& from) {
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t colon = url.rfind(':');
  const std::string host = url.substr(hostStart, colon - hostStart);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1))));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  if (m_socket >= 0 && !from.empty() && ::inet_pton(AF_INET, from.c_str(), &source.sin_addr) == 1 &&
      ::bind(m_socket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
    ::close(m_socket);
    m_socket = -1;
  }
  if (m_socket >= 0 &&
      ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(m_socket);
    m_socket = -1;
  }
}

RawHttpClient::~RawHttpClient() {
  if (m_socket >= 0) ::close(m_socket);
}

bool RawHttpClient::send(std::string_view bytes) {
  while (!bytes.empty() && m_socket >= 0) {
    const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return bytes.empty();
}

bool RawHttpClient::readMore(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd ready{.fd = m_socket, .events = POLLIN, .revents = 0};
  if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return true;
  char buffer[65536];
  const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  m_pending.append(buffer, static_cast<std::size_t>(got));
  return true;
}

RawHttpClient::Answer RawHttpClient::readAnswer(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Answer answer;
  std::size_t end = std::string::npos;
  while ((end = m_pending.find("\r\n\r\n")) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !readMore(deadline)) return answer;
  }
  answer.head = m_pending.substr(0, end + 4);
  m_pending.erase(0, end + 4);
  std::string lower = answer.head;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t length = 0;
  if (const std::size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::stoul(lower.substr(at + 17));
  }
  while (m_pending.size() < length) {
    if (std::chrono::steady_clock::now() >= deadline || !readMore(deadline)) return Answer{};
  }
  answer.body = m_pending.substr(0, std::min(length, m_pending.size()));
  m_pending.erase(0, answer.body.size());
  answer.status = static_cast<unsigned>(std::stoul(answer.head.substr(9, 3)));
  return answer;
}

bool RawHttpClient::closedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!readMore(deadline)) return true;
    m_pending.clear();
  }
  return false;
}

void RawHttpClient::reset() {
  if (m_socket < 0) return;
  const linger abrupt{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  ::close(m_socket);
  m_socket = -1;
}

void RawHttpClient::limitSendBuffer(int bytes) {
  if (m_socket >= 0) ::setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void RawHttpClient::finishSending() {
  if (m_socket >= 0) ::shutdown(m_socket, SHUT_WR);
}

std::string RawHttpClient::readToEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && readMore(deadline)) {
  }
  return std::exchange(m_pending, std::string());
}

std::string healthRequest() { return "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

} // namespace vesk::testing
