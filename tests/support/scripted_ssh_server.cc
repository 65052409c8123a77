#include "tests/support/scripted_ssh_server.h"

#include "app/core/ssh/ssh_keys.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>
#include <libssh/server.h>

#include <sys/socket.h>

#include <optional>

namespace vesk::testing {

ssh_message ServerSide::next() {
  while (ssh_message message = ssh_message_get(m_session)) {
    if (ssh_message_type(message) == SSH_REQUEST_SERVICE) {
      ssh_message_service_reply_success(message);
      ssh_message_free(message);
      continue;
    }
    return message;
  }
  return nullptr;
}

ssh_message ServerSide::nextSignIn(int method) {
  while (ssh_message message = next()) {
    if (ssh_message_type(message) == SSH_REQUEST_AUTH && ssh_message_subtype(message) == method) {
      return message;
    }
    ssh_message_auth_set_methods(message, method);
    ssh_message_reply_default(message);
    ssh_message_free(message);
  }
  return nullptr;
}

std::optional<std::vector<std::string>> ServerSide::ask(
    ssh_message message, const std::vector<std::pair<std::string, bool>>& prompts) {
  std::vector<const char*> texts;
  std::vector<char> echoes;
  for (const auto& [text, echo] : prompts) {
    texts.push_back(text.c_str());
    echoes.push_back(echo ? 1 : 0);
  }
  ssh_message_auth_interactive_request(message, "scripted", "answer, please",
                                       static_cast<unsigned>(prompts.size()), texts.data(),
                                       echoes.data());
  ssh_message_free(message);
  ssh_message response = next();
  if (!response) return std::nullopt;
  if (ssh_message_subtype(response) != SSH_AUTH_METHOD_INTERACTIVE ||
      !ssh_message_auth_kbdint_is_response(response)) {
    ssh_message_reply_default(response);
    ssh_message_free(response);
    return std::nullopt;
  }
  std::vector<std::string> answers;
  const int count = ssh_userauth_kbdint_getnanswers(m_session);
  for (int i = 0; i < count; ++i) {
    answers.emplace_back(ssh_userauth_kbdint_getanswer(m_session, static_cast<unsigned>(i)));
  }
  m_response = response;
  return answers;
}

std::string ServerSide::passwordOf(ssh_message message) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char* password = ssh_message_auth_password(message);
#pragma GCC diagnostic pop
  return password ? password : "";
}

ssh_channel ServerSide::acceptSession() {
  while (ssh_message message = next()) {
    if (ssh_message_type(message) == SSH_REQUEST_CHANNEL_OPEN &&
        ssh_message_subtype(message) == SSH_CHANNEL_SESSION) {
      ssh_channel channel = ssh_message_channel_request_open_reply_accept(message);
      ssh_message_free(message);
      return channel;
    }
    ssh_message_reply_default(message);
    ssh_message_free(message);
  }
  return nullptr;
}

ssh_message ServerSide::nextChannelRequest() {
  while (ssh_message message = next()) {
    if (ssh_message_type(message) == SSH_REQUEST_CHANNEL) return message;
    ssh_message_reply_default(message);
    ssh_message_free(message);
  }
  return nullptr;
}

ScriptedSshServer::ScriptedSshServer(Script script) {
  ssh_key hostKey = nullptr;
  ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &hostKey);
  m_fingerprint = fingerprintOfBlob(publicKeyBlob(hostKey));
  m_bind = ssh_bind_new();
  m_port = freeLoopbackPort();
  const unsigned int port = static_cast<unsigned int>(m_port);
  ssh_bind_options_set(m_bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
  ssh_bind_options_set(m_bind, SSH_BIND_OPTIONS_BINDPORT, &port);
  ssh_bind_options_set(m_bind, SSH_BIND_OPTIONS_IMPORT_KEY, hostKey); // the bind owns it now
  if (ssh_bind_listen(m_bind) != SSH_OK) {
    ADD_FAILURE() << "the scripted SSH server could not listen: " << ssh_get_error(m_bind);
  }
  m_thread = std::thread([this, script = std::move(script)] { serve(script); });
}

ScriptedSshServer::~ScriptedSshServer() {
  m_stopping = true;
  // Wakes the script from whatever blocking call it is in.
  if (const int fd = m_connection.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  ::shutdown(ssh_bind_get_fd(m_bind), SHUT_RDWR);
  m_thread.join();
  ssh_bind_free(m_bind);
}

void ScriptedSshServer::serve(Script script) {
  ssh_session session = ssh_new();
  if (ssh_bind_accept(m_bind, session) == SSH_OK && !m_stopping) {
    m_connection = ssh_get_fd(session);
    if (ssh_handle_key_exchange(session) == SSH_OK) {
      ServerSide side(session);
      script(side);
      // Stay until the client goes away, answering nothing more.
      while (ssh_message message = side.next()) {
        ssh_message_reply_default(message);
        ssh_message_free(message);
      }
    }
  }
  m_connection = -1;
  ssh_free(session); // closes the connection (libssh's disconnect fails on a broken one)
}

} // namespace vesk::testing
