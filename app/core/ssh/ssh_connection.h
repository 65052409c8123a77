#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/source_handle.h"
#include "app/core/ssh/channel_relay.h"
#include "app/core/ssh/in_app_agent.h"
#include "app/core/ssh/sftp_client.h"
#include "app/core/ssh/ssh_agent_client.h"
#include "app/core/ssh/ssh_session.h"
#include "app/core/ssh/ssh_shell_channel.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// A signed-in SSH connection to a target host (through a jump host when one was used): shells
// and commands on it, a keepalive that closes it when the server stops answering, and close.
class SshConnection {
public:
  // jump and relay: the jump host's session and the relay carrying the target's connection
  // over it, when one was used.
  SshConnection(std::shared_ptr<SshSession> target, std::shared_ptr<SshSession> jump,
                std::unique_ptr<ChannelRelay> relay, int keepAliveSeconds);
  ~SshConnection();
  SshConnection(const SshConnection&) = delete;
  SshConnection& operator=(const SshConnection&) = delete;

  // An interactive shell on a pseudo-terminal "xterm-256color" of columns x rows, after asking
  // for each environment variable (each one refused lands in rejected()). Raises when the
  // server refuses the terminal ("Failed to start pty") or the shell ("Failed to start shell").
  Task<std::unique_ptr<SshShellChannel>>
  shell(int columns, int rows, std::vector<std::pair<std::string, std::string>> environment);

  // Runs command without a terminal, or on an "xterm-256color" one of the given columns and rows;
  // its output arrives through the channel like a shell's.
  Task<std::unique_ptr<SshShellChannel>> exec(std::string command,
                                              std::optional<std::pair<int, int>> terminal = {});

  // The connection's SFTP client: opened by the first call, the same one after that.
  Task<std::shared_ptr<SftpClient>> sftp();

  // Names of the requests the server refused: "env:NAME", "agent".
  const std::vector<std::string>& rejected() const { return m_rejected; }

  // Keeps the agent client for the connection's life; with forward, agent requests the server
  // opens are relayed to it ("agent forwarding").
  void useAgent(std::unique_ptr<SshAgentClient> agent, bool forward);
  // Agent forwarding without an agent on this device: the host's agent requests are answered by
  // agent, which holds the connection's own key.
  void forwardInAppAgent(std::shared_ptr<const InAppAgent> agent);
  // The host can sign in onward with the vault key through the in-app agent while the connection
  // lasts: the session's tab says so.
  bool forwardsVaultKey() const { return m_inAppAgent != nullptr; }

  bool closed() const { return m_target->closed(); }
  // Stops the keepalive, closes the SFTP client and the target's connection, then the jump
  // host's.
  void close();

  SshSession& target() { return *m_target; }

private:
  Task<std::unique_ptr<SshShellChannel>> openSession();
  // Raises "Failed to start pty" when the server refuses it.
  Task<void> requestTerminal(SshShellChannel& channel, int columns, int rows);
  Task<void> keepAlive(std::chrono::seconds interval);
  void forwardAgentChannels();
  static ssh_channel openAgentChannel(ssh_session session, void* self);
  UniqueFd agentEnd();

  std::shared_ptr<SshSession> m_target;
  std::shared_ptr<SshSession> m_jump;
  std::unique_ptr<ChannelRelay> m_relay;
  std::shared_ptr<SftpClient> m_sftp;
  std::vector<std::string> m_rejected;
  std::unique_ptr<SshAgentClient> m_agent;
  std::shared_ptr<const InAppAgent> m_inAppAgent;
  bool m_forwardAgent = false;
  ssh_callbacks_struct m_sessionCallbacks{};
  std::vector<std::unique_ptr<ChannelRelay>> m_agentRelays; // one per forwarded agent channel
  SourceHandle m_pruneRelays; // drops finished relays outside libssh's callbacks
  TaskScope m_work;           // last: its tasks go first
};

} // namespace vesk
