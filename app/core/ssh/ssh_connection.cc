#include "app/core/ssh/ssh_connection.h"

#include "app/core/async/timer.h"
#include "app/core/ssh/channel_request.h"

#include <libssh/callbacks.h>
#include <libssh/server.h> // ssh_send_keepalive

#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

namespace vesk {
namespace {

// Agent channels a host may have open at once; a use of the agent takes one for a moment.
constexpr long kMostAgentChannels = 8;

} // namespace

SshConnection::SshConnection(std::shared_ptr<SshSession> target, std::shared_ptr<SshSession> jump,
                             std::unique_ptr<ChannelRelay> relay, int keepAliveSeconds)
    : m_target(std::move(target)), m_jump(std::move(jump)), m_relay(std::move(relay)) {
  if (keepAliveSeconds > 0) m_work.spawn(keepAlive(std::chrono::seconds(keepAliveSeconds)));
}

SshConnection::~SshConnection() { close(); }

void SshConnection::close() {
  if (m_sftp) m_sftp->close();
  m_target->disconnect();
  if (m_jump) m_jump->disconnect();
  if (m_agent) m_agent->close();
}

Task<std::shared_ptr<SftpClient>> SshConnection::sftp() {
  if (m_sftp) co_return m_sftp;
  std::shared_ptr<SftpClient> client = co_await SftpClient::start(m_target);
  if (!m_sftp) m_sftp = std::move(client); // unless another call opened one meanwhile
  co_return m_sftp;
}

void SshConnection::useAgent(std::unique_ptr<SshAgentClient> agent, bool forward) {
  m_agent = std::move(agent);
  if (forward && m_agent) forwardAgentChannels();
}

void SshConnection::forwardInAppAgent(std::shared_ptr<const InAppAgent> agent) {
  m_inAppAgent = std::move(agent);
  forwardAgentChannels();
}

void SshConnection::forwardAgentChannels() {
  m_forwardAgent = true;
  m_sessionCallbacks.userdata = this;
  m_sessionCallbacks.channel_open_request_auth_agent_function = openAgentChannel;
  ssh_callbacks_init(&m_sessionCallbacks);
  ssh_set_callbacks(m_target->get(), &m_sessionCallbacks);
}

// The server opens a channel for an agent request on the host: it is relayed, byte for byte,
// to an agent here.
ssh_channel SshConnection::openAgentChannel(ssh_session, void* self) {
  auto* connection = static_cast<SshConnection*>(self);
  const auto open = std::ranges::count_if(connection->m_agentRelays,
                                          [](const auto& relay) { return !relay->finished(); });
  if (open >= kMostAgentChannels) return nullptr; // each costs a socket or an agent connection
  UniqueFd agent = connection->agentEnd();
  if (!agent) return nullptr;
  try {
    auto channel = std::make_unique<SshChannel>(connection->m_target);
    ssh_channel raw = channel->get();
    connection->m_agentRelays.push_back(
        std::make_unique<ChannelRelay>(std::move(channel), std::move(agent)));
    // Each use of the agent on the host opens a channel; the finished ones go on a later turn
    // of the loop, not from inside libssh.
    connection->m_pruneRelays = SourceHandle::idle([connection] {
      std::erase_if(connection->m_agentRelays, [](const auto& relay) { return relay->finished(); });
      return false;
    });
    return raw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A socket to an agent: a connection of its own to the agent on this device, or one end of a
// socket pair whose other end the in-app agent serves. Non-blocking; closed when it fails.
UniqueFd SshConnection::agentEnd() {
  if (!m_agent) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return {};
    m_work.spawn(serveAgent(m_inAppAgent, UniqueFd(ends[1])));
    return UniqueFd(ends[0]);
  }
  return connectToAgentSocket(m_agent->path());
}

Task<std::unique_ptr<SshShellChannel>> SshConnection::openSession() {
  auto channel = std::make_unique<SshShellChannel>(std::make_unique<SshChannel>(m_target));
  const int opened = co_await untilAnswered(
      channel->channel(), [](ssh_channel raw) { return ssh_channel_open_session(raw); });
  if (opened != SSH_OK) throw std::runtime_error(ssh_get_error(m_target->get()));
  co_return channel;
}

Task<std::unique_ptr<SshShellChannel>>
SshConnection::shell(int columns, int rows,
                     std::vector<std::pair<std::string, std::string>> environment) {
  std::unique_ptr<SshShellChannel> channel = co_await openSession();
  for (const auto& [name, value] : environment) {
    const char* variable = name.c_str();
    const char* text = value.c_str();
    const int answer =
        co_await untilAnswered(channel->channel(), [variable, text](ssh_channel raw) {
          return ssh_channel_request_env(raw, variable, text);
        });
    if (answer != SSH_OK) m_rejected.push_back("env:" + name);
  }
  if (m_forwardAgent) {
    // Sent without asking for a reply (libssh's way), so a refusal cannot be seen.
    if (ssh_channel_request_auth_agent(channel->channel().get()) != SSH_OK) {
      m_rejected.push_back("agent");
    }
    m_target->flushSoon();
  }
  co_await requestTerminal(*channel, columns, rows);
  const int started = co_await untilAnswered(
      channel->channel(), [](ssh_channel raw) { return ssh_channel_request_shell(raw); });
  if (started != SSH_OK) throw std::runtime_error("Failed to start shell");
  co_return channel;
}

Task<void> SshConnection::requestTerminal(SshShellChannel& channel, int columns, int rows) {
  const int terminal = co_await untilAnswered(channel.channel(), [columns, rows](ssh_channel raw) {
    return ssh_channel_request_pty_size(raw, "xterm-256color", columns, rows);
  });
  if (terminal != SSH_OK) throw std::runtime_error("Failed to start pty");
}

Task<std::unique_ptr<SshShellChannel>>
SshConnection::exec(std::string command, std::optional<std::pair<int, int>> terminal) {
  std::unique_ptr<SshShellChannel> channel = co_await openSession();
  if (terminal) co_await requestTerminal(*channel, terminal->first, terminal->second);
  const char* text = command.c_str();
  const int started = co_await untilAnswered(
      channel->channel(), [text](ssh_channel raw) { return ssh_channel_request_exec(raw, text); });
  if (started != SSH_OK) throw std::runtime_error(ssh_get_error(m_target->get()));
  co_return channel;
}

// One keepalive request at a time. libssh cannot show its reply, so any bytes from the server
// count as the answer; three silent intervals after a request close the connection.
Task<void> SshConnection::keepAlive(std::chrono::seconds interval) {
  while (!closed()) {
    co_await sleepFor(interval);
    if (closed()) co_return;
    m_target->takeArrivals();
    // In non-blocking mode every other call only collects the previous reply: call it twice.
    ssh_send_keepalive(m_target->get());
    ssh_send_keepalive(m_target->get());
    m_target->flushSoon();
    bool answered = false;
    for (int waited = 0; waited < 3 && !answered && !closed(); ++waited) {
      co_await sleepFor(interval);
      answered = m_target->takeArrivals();
    }
    if (!answered && !closed()) close();
  }
}

} // namespace vesk
