#include "app/core/ssh/agent_sign_in_relay.h"

#include "app/core/ssh/agent_key_pair.h"
#include "app/core/ssh/agent_protocol.h"
#include "app/core/ssh/ssh_agent_client.h"
#include "app/core/ssh/ssh_wire_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vesk {

namespace {

// How long an agent that is busy with other clients may take to accept the connection.
constexpr std::chrono::seconds kAgentLimit(5);

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

AgentSignInRelay::AgentSignInRelay(std::string agentPath) : m_agentPath(std::move(agentPath)) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error("The agent relay could not be set up.");
  }
  m_libsshEnd.reset(ends[0]);
  m_ourEnd.reset(ends[1]);
  m_stop.reset(::eventfd(0, EFD_CLOEXEC));
  if (!m_stop) throw std::runtime_error("The agent relay could not be set up.");
  m_thread = std::thread([this] { serve(); });
}

AgentSignInRelay::~AgentSignInRelay() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_stop.get(), &one, sizeof one);
  m_thread.join();
}

std::optional<AgentFailure> AgentSignInRelay::tooOld() const {
  std::lock_guard lock(m_mutex);
  return m_tooOld;
}

// A connection to the agent, tried again while its queue of connections is full, for as long as
// an agent gets to answer; invalid when it cannot be reached or the relay must stop.
UniqueFd AgentSignInRelay::connectToAgent() const {
  const auto giveUp = std::chrono::steady_clock::now() + kAgentLimit;
  while (true) {
    UniqueFd agent = connectToAgentSocket(m_agentPath);
    if (agent || errno != EAGAIN || std::chrono::steady_clock::now() >= giveUp) return agent;
    pollfd stop{.fd = m_stop.get(), .events = POLLIN};
    if (::poll(&stop, 1, 50) != 0) return {};
  }
}

void AgentSignInRelay::serve() {
  UniqueFd agent = connectToAgent();
  while (true) {
    const std::optional<std::string> request = readFrame(m_ourEnd.get());
    if (!request) return; // libssh is done with its agent, or the relay is stopping
    const std::string reply = relay(*request, agent);
    if (!writeFrame(m_ourEnd.get(), reply)) return;
  }
}

// The agent's reply to request, checked when it is a signature for an RSA key. An agent that
// could not take the request or sent no proper reply is dropped: what it left in the socket
// would pass for the next reply.
std::string AgentSignInRelay::relay(const std::string& request, UniqueFd& agent) {
  const std::string refused(1, static_cast<char>(agent::kFailure));
  std::optional<std::string> reply;
  if (agent && writeFrame(agent.get(), request)) reply = readFrame(agent.get());
  if (!reply) {
    agent.reset();
    return refused;
  }
  const bool signRequest = static_cast<std::uint8_t>(request[0]) == agent::kSignRequest;
  const bool signed_ = static_cast<std::uint8_t>((*reply)[0]) == agent::kSignResponse;
  if (!signRequest || !signed_) return *reply;
  SshWireReader fields(bytesOf(request).subspan(1));
  const auto keyBlob = fields.string();
  fields.string(); // the data signed
  const std::uint32_t flags = fields.uint32().value_or(0);
  SshWireReader keyFields(keyBlob.value_or(std::span<const std::uint8_t>()));
  const std::optional<std::string> asked =
      rsaSignatureType(keyFields.text().value_or(""), flags);
  if (!asked) return *reply;
  SshWireReader answer(bytesOf(*reply).subspan(1));
  try {
    checkSha2Signature(*asked, answer.string().value_or(std::span<const std::uint8_t>()));
  } catch (const AgentFailure& failure) {
    // Passed on all the same: the server refuses it and libssh goes on to the agent's next key,
    // which may sign as asked.
    std::lock_guard lock(m_mutex);
    m_tooOld = failure;
  }
  return *reply;
}

// Waits until fd is ready for events; false when the relay must stop or fd failed.
bool AgentSignInRelay::waitFor(int fd, short events) const {
  pollfd watched[2] = {{.fd = fd, .events = events}, {.fd = m_stop.get(), .events = POLLIN}};
  while (::poll(watched, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return watched[1].revents == 0 && (watched[0].revents & events);
}

std::optional<std::string> AgentSignInRelay::readFrame(int fd) const {
  auto readExactly = [&](char* into, std::size_t count) {
    while (count > 0) {
      if (!waitFor(fd, POLLIN)) return false;
      const ssize_t got = ::read(fd, into, count);
      if (got <= 0) return false;
      into += got;
      count -= static_cast<std::size_t>(got);
    }
    return true;
  };
  char prefix[4];
  if (!readExactly(prefix, sizeof prefix)) return std::nullopt;
  const std::uint32_t length = SshWireReader(bytesOf(std::string_view(prefix, 4))).uint32().value_or(0);
  if (length == 0 || length > agent::kLargestMessage) return std::nullopt;
  std::string message(length, '\0');
  if (!readExactly(message.data(), length)) return std::nullopt;
  return message;
}

bool AgentSignInRelay::writeFrame(int fd, const std::string& message) const {
  const std::uint32_t length = static_cast<std::uint32_t>(message.size());
  std::string framed{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
  framed += message;
  for (std::size_t at = 0; at < framed.size();) {
    if (!waitFor(fd, POLLOUT)) return false;
    const ssize_t sent = ::send(fd, framed.data() + at, framed.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

} // namespace vesk
