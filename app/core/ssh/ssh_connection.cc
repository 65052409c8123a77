#include "app/core/ssh/ssh_connection.h"

#include "app/core/async/timer.h"

#include <libssh/server.h> // ssh_send_keepalive

#include <stdexcept>

namespace vesk {

SshConnection::SshConnection(std::shared_ptr<SshSession> target, std::shared_ptr<SshSession> jump,
                             std::unique_ptr<ChannelRelay> relay, int keepAliveSeconds)
    : m_target(std::move(target)), m_jump(std::move(jump)), m_relay(std::move(relay)) {
  if (keepAliveSeconds > 0) m_work.spawn(keepAlive(std::chrono::seconds(keepAliveSeconds)));
}

SshConnection::~SshConnection() { close(); }

void SshConnection::close() {
  m_target->disconnect();
  if (m_jump) m_jump->disconnect();
}

// Runs a channel request until the server answers it; SSH_OK or SSH_ERROR (refused or failed).
template <typename Call> Task<int> SshConnection::request(SshShellChannel& channel, Call call) {
  while (true) {
    ssh_channel raw = channel.channel().get();
    if (!raw || m_target->closed()) throw std::runtime_error("The connection was closed.");
    const int result = call(raw);
    m_target->flushSoon();
    if (result != SSH_AGAIN) co_return result;
    co_await m_target->nextRound();
  }
}

Task<std::unique_ptr<SshShellChannel>> SshConnection::openSession() {
  auto channel = std::make_unique<SshShellChannel>(std::make_unique<SshChannel>(m_target));
  const int opened = co_await request(*channel, [](ssh_channel raw) {
    return ssh_channel_open_session(raw);
  });
  if (opened != SSH_OK) throw std::runtime_error(ssh_get_error(m_target->get()));
  co_return channel;
}

Task<std::unique_ptr<SshShellChannel>> SshConnection::shell(
    int columns, int rows, std::vector<std::pair<std::string, std::string>> environment) {
  std::unique_ptr<SshShellChannel> channel = co_await openSession();
  for (const auto& [name, value] : environment) {
    const char* variable = name.c_str();
    const char* text = value.c_str();
    const int answer = co_await request(*channel, [variable, text](ssh_channel raw) {
      return ssh_channel_request_env(raw, variable, text);
    });
    if (answer != SSH_OK) m_rejected.push_back("env:" + name);
  }
  const int terminal = co_await request(*channel, [columns, rows](ssh_channel raw) {
    return ssh_channel_request_pty_size(raw, "xterm-256color", columns, rows);
  });
  if (terminal != SSH_OK) throw std::runtime_error("Failed to start pty");
  const int started =
      co_await request(*channel, [](ssh_channel raw) { return ssh_channel_request_shell(raw); });
  if (started != SSH_OK) throw std::runtime_error("Failed to start shell");
  co_return channel;
}

Task<std::unique_ptr<SshShellChannel>> SshConnection::exec(std::string command) {
  std::unique_ptr<SshShellChannel> channel = co_await openSession();
  const char* text = command.c_str();
  const int started = co_await request(*channel, [text](ssh_channel raw) {
    return ssh_channel_request_exec(raw, text);
  });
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
