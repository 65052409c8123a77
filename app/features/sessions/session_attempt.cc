/*
 * Gives one connection attempt access to its session only while its runtime is still the session's
 * current one. superseded asks the manager about that, and methods here either check it first or
 * pass the id and runtime on to the manager.
 */
#include "app/features/sessions/session_attempt.h"

#include "app/features/sessions/session_manager.h"

namespace vesk {

SessionAttempt::SessionAttempt(SessionManager& manager, std::string id,
                               std::shared_ptr<SessionRuntime> runtime)
    : m_manager(&manager), m_id(std::move(id)), m_runtime(std::move(runtime)) {}

bool SessionAttempt::superseded() const { return !m_manager->current(m_id, m_runtime); }

// Null once another runtime has taken over, so look it up again after each wait.
const SessionState* SessionAttempt::session() const {
  return superseded() ? nullptr : m_manager->byId(m_id);
}

Task<bool> SessionAttempt::askAboutHostKey(HostKeyPrompt prompt) {
  return m_manager->askAboutHostKey(m_id, m_runtime, std::move(prompt));
}

Task<PromptAnswers> SessionAttempt::askForInput(AuthPrompt prompt) {
  return m_manager->askForInput(m_id, m_runtime, std::move(prompt));
}

// Takes ownership either way: a connection that comes too late, or second, is closed and destroyed
// here, and false tells the caller to stop using it.
bool SessionAttempt::keep(std::unique_ptr<SshConnection> connection) {
  if (superseded() || m_runtime->connection) {
    connection->close();
    return false;
  }
  m_runtime->connection = std::move(connection);
  return true;
}

// The runtime keeps ownership; the result is null before keep succeeds.
SshConnection* SessionAttempt::connection() const {
  return superseded() ? nullptr : m_runtime->connection.get();
}

void SessionAttempt::attach(std::unique_ptr<TerminalChannel> channel) {
  m_manager->attach(m_id, m_runtime, std::move(channel));
}

void SessionAttempt::openFiles(std::shared_ptr<SftpClient> sftp) {
  if (superseded()) return;
  m_runtime->sftp = std::move(sftp);
  m_manager->filesOpened(m_id, m_runtime);
}

// Without a channel the bytes are dropped, not queued.
void SessionAttempt::send(std::string_view bytes) {
  if (!superseded() && m_runtime->channel) m_runtime->channel->write(bytes);
}

void SessionAttempt::fail(std::string message, std::optional<std::string> detail) {
  m_manager->fail(m_id, m_runtime, std::move(message), std::move(detail));
}

void SessionAttempt::setOsId(std::string osId) {
  if (superseded()) return;
  m_manager->update(m_id, [&osId](SessionState& state) { state.osId = osId; });
}

} // namespace vesk
