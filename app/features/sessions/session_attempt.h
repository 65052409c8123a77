#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_types.h"
#include "app/features/sessions/session_runtime.h"
#include "app/features/sessions/session_state.h"
#include "app/models/vault_item.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

class SessionManager;

// One connect of one session, as the connection layer sees it: its questions, its channel or
// files, its failure. Once the session is closed or connected again, the attempt is superseded
// and every step does nothing (a late channel or connection is closed, a late question answered
// no).
class SessionAttempt {
public:
  SessionAttempt(SessionManager& manager, std::string id, std::shared_ptr<SessionRuntime> runtime);

  const std::string& sessionId() const { return m_id; }
  bool superseded() const;
  // The session's record; none once superseded.
  const SessionState* session() const;

  Task<bool> askAboutHostKey(HostKeyPrompt prompt);
  Task<PromptAnswers> askForInput(AuthPrompt prompt);

  // Keeps the SSH connection for the session, which closes it as it goes. False (and the
  // connection closed) when superseded.
  bool keep(std::unique_ptr<SshConnection> connection);
  SshConnection* connection() const;
  // Shows the channel in the session's terminal and marks it connected.
  void attach(std::unique_ptr<TerminalChannel> channel);
  // A files session is connected once its SFTP client is open.
  void openFiles(std::shared_ptr<SftpClient> sftp);
  // Bytes to the session's program that are not typed: neither tracked nor broadcast.
  void send(std::string_view bytes);
  void fail(std::string message, std::optional<std::string> detail = std::nullopt);
  void setOsId(std::string osId);

private:
  SessionManager* m_manager;
  std::string m_id;
  std::shared_ptr<SessionRuntime> m_runtime;
};

// How sessions to saved hosts reach them; the app gives the manager one.
class HostConnector {
public:
  virtual ~HostConnector() = default;
  // The host item as the vault holds it now; none when it is gone, deleted or not a host.
  virtual std::optional<VaultItem> host(const std::string& id) const = 0;
  // Connects the attempt's session; every failure ends in attempt.fail().
  virtual Task<void> connect(SessionAttempt attempt) = 0;
};

} // namespace vesk
